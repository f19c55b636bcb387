// Create's passphrase generator in Chromium: the number of words chosen,
// words of the interface language's list, shown once with Copy and "Use as
// password" (which fills both fields and clears the box); the meter then
// says how long it holds. Nothing of it reaches the page's storage or console.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, setupApp } from '../support/browser.mjs';
import { setEnglish } from './fm-support.mjs';
import { ready } from './create-support.mjs';

const ITALIAN = new Set(JSON.parse(readFileSync(join(ROOT, 'node_modules/bip39/src/wordlists/italian.json'), 'utf8')));
const { default: EFF } = await import('@zxcvbn-ts/language-common/dist/diceware.json.mjs');
const ENGLISH = new Set(EFF);

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function generate(page, words) {
  await page.selectOption('#passphraseWords', String(words));
  await page.click('#generatePassphraseBtn');
  await page.waitForSelector('#passphraseBox:not([hidden])');
  return page.textContent('#passphraseText');
}

for (const [lang, list] of [
  ['it', ITALIAN],
  ['en', ENGLISH],
]) {
  test(`the generator gives the chosen number of ${lang} words, copied or used once, never kept (${lang})`, async () => {
    const { page, context, errors } = await app.newPage({
      context: { permissions: ['clipboard-read', 'clipboard-write'] },
    });
    const logged = [];
    page.on('console', (message) => logged.push(message.text()));
    await ready(page);
    if (lang === 'en') await setEnglish(page);

    const four = await generate(page, 4);
    assert.equal(four.split('-').length, 4, four);
    const eight = await generate(page, 8);
    const words = eight.split('-');
    assert.equal(words.length, 8, eight);
    for (const word of words) assert.ok(list.has(word), `${word} is not in the ${lang} list`);
    assert.notEqual(eight, four);
    assert.match(await page.textContent('#passphraseBits'), lang === 'it' ? /^circa 88 bit/ : /^about 103 bits/);

    await page.click('#copyPassphraseBtn');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), eight);

    await page.click('#usePassphraseBtn');
    assert.equal(await page.inputValue('#password'), eight);
    assert.equal(await page.inputValue('#confirmPassword'), eight);
    assert.equal(await page.isHidden('#passphraseBox'), true);
    assert.equal(await page.textContent('#passphraseText'), '', 'the box no longer shows it');
    // The estimate comes asynchronously (the estimator loads on first use).
    const holds =
      lang === 'it'
        ? 'Tempo per indovinarla: più di centomila anni'
        : 'Time to guess it: over a hundred thousand years';
    await page.waitForFunction(
      (text) => document.getElementById('passwordCrackTime').textContent.startsWith(text),
      holds,
    );
    assert.equal(
      await page.textContent('#passwordMatchHint'),
      lang === 'it' ? 'Le password coincidono.' : 'Passwords match.',
    );

    // Neither the page's storage nor its console holds a passphrase shown.
    const stored = await page.evaluate(
      () => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }),
    );
    for (const phrase of [four, eight]) {
      assert.ok(!stored.includes(phrase), 'a passphrase is in the page storage');
      assert.ok(!logged.some((line) => line.includes(phrase)), 'a passphrase was logged');
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}
