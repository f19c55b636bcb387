// The interface language in the application page: read from the stored
// preference at start, switched by the title bar's switch, kept across starts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function startApp(storedLang) {
  const init =
    storedLang === undefined
      ? undefined
      : `(() => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('vault-lang', ${JSON.stringify(storedLang)});
  })()`;
  const opened = await app.newPage({ init });
  await opened.page.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

const shown = (page) =>
  page.evaluate(() => ({
    lang: document.documentElement.lang,
    switch: document.getElementById('langFlag').textContent + document.getElementById('langLabel').textContent,
    nav: document.querySelector('.win-nav__item[data-view="open"]').textContent.trim(),
    search: document.getElementById('globalSearch').placeholder,
    stored: localStorage.getItem('vault-lang'),
  }));

const ITALIAN = { switch: '🇮🇹IT', nav: 'Apri vault', search: 'Cerca nel file manager...' };
const ENGLISH = { switch: '🇬🇧EN', nav: 'Open vault', search: 'Search file manager...' };

test('start language from the stored preference', async () => {
  const cases = [
    [undefined, { lang: 'it', ...ITALIAN, stored: null }],
    ['', { lang: 'it', ...ITALIAN, stored: '' }],
    ['en', { lang: 'en', ...ENGLISH, stored: 'en' }],
    ['de', { lang: 'de', ...ITALIAN, stored: 'de' }], // unknown code: Italian texts, attribute as stored
  ];
  for (const [stored, expected] of cases) {
    const { page, context, errors } = await startApp(stored);
    assert.deepEqual(await shown(page), expected, String(stored));
    assert.deepEqual(errors, [], String(stored));
    await context.close();
  }
});

test('the switch flips from an unknown code to Italian, then English, and the choice survives a restart', async () => {
  const { page, context } = await startApp('de');
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.documentElement.lang === 'it');
  assert.deepEqual(await shown(page), { lang: 'it', ...ITALIAN, stored: 'it' });
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.deepEqual(await shown(page), { lang: 'en', ...ENGLISH, stored: 'en' });
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  assert.deepEqual(await shown(page), { lang: 'en', ...ENGLISH, stored: 'en' });
  await context.close();
});
