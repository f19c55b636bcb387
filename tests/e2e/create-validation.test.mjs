// Create view input checks and password feedback: the validation texts land
// in the status line only, in the order file, password, length; the meter
// and the match hint follow the typed passwords.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { setEnglish } from './fm-support.mjs';
import {
  ready,
  textFile,
  chooseFile,
  fillPasswords,
  statusLine,
  createVault,
  isDisabled,
  statusBarText,
  toastCount,
} from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const VALIDATION_CASES = [
  // name, file?, password, confirm, Italian, English
  ['no file', false, 'secret-pass', 'secret-pass', 'Seleziona prima un file.', 'Select a file first.'],
  ['no file comes before an empty password', false, '', '', 'Seleziona prima un file.', 'Select a file first.'],
  [
    'empty password and confirm',
    true,
    '',
    '',
    'La password deve essere inserita e coincidere.',
    'The password must be entered and match.',
  ],
  [
    'passwords differ',
    true,
    'secret-pass',
    'secret-pasS',
    'La password deve essere inserita e coincidere.',
    'The password must be entered and match.',
  ],
  [
    'short mismatch reports the mismatch',
    true,
    'abc',
    'abd',
    'La password deve essere inserita e coincidere.',
    'The password must be entered and match.',
  ],
  [
    'five equal characters',
    true,
    '12345',
    '12345',
    'Usa una password di almeno 6 caratteri.',
    'Use a password of at least 6 characters.',
  ],
  // two astral characters are four UTF-16 units, three are six
  [
    'two emoji are four units',
    true,
    '😀😀',
    '😀😀',
    'Usa una password di almeno 6 caratteri.',
    'Use a password of at least 6 characters.',
  ],
];

for (const lang of ['it', 'en']) {
  test(`validation texts go to the status line only (${lang})`, async () => {
    const { page, context, errors } = await app.newPage();
    await ready(page);
    if (lang === 'en') await setEnglish(page);
    for (const [name, withFile, password, confirm, it, en] of VALIDATION_CASES) {
      await page.reload();
      await ready(page);
      if (withFile) await chooseFile(page, textFile('a.txt', 'abc'));
      await fillPasswords(page, password, confirm);
      const before = await statusBarText(page);
      await page.click('#createVaultBtn');
      const line = await statusLine(page, 'createStatus');
      assert.deepEqual(line, { text: lang === 'en' ? en : it, look: 'error' }, name);
      assert.equal(await toastCount(page), 0, `${name}: no toast`);
      assert.equal(await statusBarText(page), before, `${name}: status bar untouched`);
      assert.equal(
        await page.$eval('#createProgress', (el) => el.classList.contains('is-hidden')),
        true,
        `${name}: no progress`,
      );
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('six characters pass; any later failing press disables Download .vault and PDF Recap', async () => {
  const failures = [
    ['a short password', (page) => fillPasswords(page, '12345'), 'Use a password of at least 6 characters.'],
    ['no file any more', (page) => page.setInputFiles('#fileInput', []), 'Select a file first.'],
  ];
  for (const [name, spoil, text] of failures) {
    const { page, context } = await app.newPage();
    await ready(page);
    await setEnglish(page);
    const line = await createVault(page, { password: '123456' });
    assert.deepEqual(line, { text: 'Vault created successfully.', look: 'success' }, name);
    assert.equal(await isDisabled(page, 'downloadVaultBtn'), false, name);
    assert.equal(await isDisabled(page, 'downloadRecapPdfBtn'), false, name);
    await spoil(page);
    await page.click('#createVaultBtn');
    assert.deepEqual(await statusLine(page, 'createStatus'), { text, look: 'error' }, name);
    assert.equal(await isDisabled(page, 'downloadVaultBtn'), true, name);
    assert.equal(await isDisabled(page, 'downloadRecapPdfBtn'), true, name);
    await context.close();
  }
});

const litBars = (page) =>
  page.$$eval('#passwordStrength .win-strength__bar', (bars) =>
    bars
      .map((bar) => ['is-on-weak', 'is-on-mid', 'is-on-strong'].find((c) => bar.classList.contains(c)) ?? '-')
      .join(' '),
  );

test('the strength meter lights bars by the time to crack and says that time under them', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  const cases = [
    ['', '- - - -', /^$/],
    ['password', 'is-on-weak - - -', /^Tempo per indovinarla: meno di un secondo, /],
    ['Tr0ub4dor&3', 'is-on-mid is-on-mid - -', /^Tempo per indovinarla: 1 mese, /],
    ['xK9#mQ2$vL7!pR4&', 'is-on-strong is-on-strong is-on-strong -', /^Tempo per indovinarla: \d+ secoli, /],
    ['correct horse battery staple', 'is-on-strong is-on-strong is-on-strong is-on-strong', /più di centomila anni/],
    ['abc', 'is-on-weak - - -', /meno di un secondo/],
  ];
  for (const [password, expected, said] of cases) {
    await page.fill('#password', password);
    // The estimate comes asynchronously (the estimator loads on first use).
    await page.waitForFunction(
      ([source]) => new RegExp(source).test(document.getElementById('passwordCrackTime').textContent),
      [said.source],
    );
    assert.equal(await litBars(page), expected, password);
  }
  assert.match(
    await page.textContent('#passwordCrackTime'),
    /250\.000 passaggi di PBKDF2 .*OWASP ne consiglia 600\.000/,
  );
  await context.close();
});

const hint = (page) =>
  page.$eval('#passwordMatchHint', (el) => ({ text: el.textContent, error: el.classList.contains('is-error') }));

for (const lang of ['it', 'en']) {
  test(`the match hint follows both fields (${lang})`, async () => {
    const { page, context } = await app.newPage();
    await ready(page);
    if (lang === 'en') await setEnglish(page);
    const match = lang === 'en' ? 'Passwords match.' : 'Le password coincidono.';
    const mismatch = lang === 'en' ? 'Passwords do not match.' : 'Le password non coincidono.';
    await page.fill('#password', 'secret');
    assert.deepEqual(await hint(page), { text: '', error: false });
    await page.type('#confirmPassword', 'secre');
    assert.deepEqual(await hint(page), { text: mismatch, error: true });
    await page.type('#confirmPassword', 't');
    assert.deepEqual(await hint(page), { text: match, error: false });
    // typing in the password field recomputes the hint too
    await page.type('#password', 'x');
    assert.deepEqual(await hint(page), { text: mismatch, error: true });
    await page.fill('#confirmPassword', '');
    assert.deepEqual(await hint(page), { text: '', error: false });
    await context.close();
  });
}
