// Preferences in real Chromium Web Storage: defaults, flips from the value in
// memory, the PDF language's independence, and a profile that refuses storage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { modulePageRoutes } from './store-module-page.mjs';

let app;
before(async () => {
  app = await setupApp({ routes: await modulePageRoutes() });
});
after(async () => {
  await app?.close();
});

async function freshPage(init) {
  const opened = await app.newPage({ path: '/modules.html', init });
  await opened.page.waitForFunction(() => window.modules);
  return opened;
}

test('start values: stored preferences, or their defaults when absent or empty', async () => {
  const { page, context } = await freshPage();
  const cases = [
    // [stored, expected preferences]
    [{}, { lang: 'it', theme: 'light', pdfLang: 'it' }],
    [{ 'vault-lang': 'en' }, { lang: 'en', theme: 'light', pdfLang: 'en' }],
    [
      { 'vault-lang': 'en', 'vault-pdf-lang': 'it' },
      { lang: 'en', theme: 'light', pdfLang: 'it' },
    ],
    [
      { 'vault-lang': '', 'vault-theme': '', 'vault-pdf-lang': '' },
      { lang: 'it', theme: 'light', pdfLang: 'it' },
    ],
    [{ 'vault-lang': 'de' }, { lang: 'de', theme: 'light', pdfLang: 'de' }],
    [{ 'vault-theme': 'dark' }, { lang: 'it', theme: 'dark', pdfLang: 'it' }],
    [{ 'vault-pdf-lang': 'en' }, { lang: 'it', theme: 'light', pdfLang: 'en' }],
  ];
  for (const [stored, expected] of cases) {
    const read = await page.evaluate((stored) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
      const { preferences } = window.modules;
      const returned = preferences.readPreferences();
      return { returned: { ...returned }, inMemory: { ...preferences.preferences } };
    }, stored);
    assert.deepEqual(read.returned, expected, JSON.stringify(stored));
    assert.deepEqual(read.inMemory, expected, JSON.stringify(stored));
  }
  await context.close();
});

test('flips work from the value in memory and store the new value', async () => {
  const { page, context } = await freshPage();
  const result = await page.evaluate(() => {
    const { preferences: p } = window.modules;
    localStorage.setItem('vault-lang', 'de');
    localStorage.setItem('vault-theme', 'sepia');
    p.readPreferences();
    // Changes to the store after start are not read again.
    localStorage.setItem('vault-lang', 'it');
    localStorage.setItem('vault-theme', 'light');
    const steps = [];
    for (let i = 0; i < 3; i += 1) {
      steps.push([
        p.toggleLanguage(),
        localStorage.getItem('vault-lang'),
        p.toggleTheme(),
        localStorage.getItem('vault-theme'),
      ]);
    }
    return { steps, stored: Object.keys(localStorage).sort() };
  });
  assert.deepEqual(result.steps, [
    ['it', 'it', 'light', 'light'], // "de" and "sepia" flip to the defaults
    ['en', 'en', 'dark', 'dark'],
    ['it', 'it', 'light', 'light'],
  ]);
  assert.deepEqual(result.stored, ['vault-lang', 'vault-theme']);
  await context.close();
});

test('the PDF language follows the start language until chosen, then keeps its own value', async () => {
  const { page, context } = await freshPage(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('vault-lang', 'en');
    }
  });
  const firstRun = await page.evaluate(() => {
    const { preferences: p } = window.modules;
    const start = { ...p.readPreferences() };
    p.toggleLanguage();
    return { start, afterSwitch: { ...p.preferences }, storedPdf: localStorage.getItem('vault-pdf-lang') };
  });
  assert.deepEqual(firstRun.start, { lang: 'en', theme: 'light', pdfLang: 'en' });
  assert.deepEqual(firstRun.afterSwitch, { lang: 'it', theme: 'light', pdfLang: 'en' });
  assert.equal(firstRun.storedPdf, null);

  await page.reload();
  await page.waitForFunction(() => window.modules);
  const secondRun = await page.evaluate(() => {
    const { preferences: p } = window.modules;
    const start = { ...p.readPreferences() };
    const chosen = p.setPdfLanguage('en');
    p.toggleLanguage();
    return { start, chosen, afterSwitch: { ...p.preferences }, storedPdf: localStorage.getItem('vault-pdf-lang') };
  });
  assert.deepEqual(secondRun.start, { lang: 'it', theme: 'light', pdfLang: 'it' });
  assert.equal(secondRun.chosen, 'en');
  assert.deepEqual(secondRun.afterSwitch, { lang: 'en', theme: 'light', pdfLang: 'en' });
  assert.equal(secondRun.storedPdf, 'en');

  await page.reload();
  await page.waitForFunction(() => window.modules);
  const thirdRun = await page.evaluate(() => ({ ...window.modules.preferences.readPreferences() }));
  assert.deepEqual(thirdRun, { lang: 'en', theme: 'light', pdfLang: 'en' });
  await context.close();
});

test('a profile that refuses or cannot hold storage still starts and switches in memory', async () => {
  const variants = {
    refused: () => {
      Object.defineProperty(window, 'localStorage', {
        get() {
          throw new DOMException('Access is denied', 'SecurityError');
        },
      });
    },
    full: () => {
      Storage.prototype.setItem = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    },
  };
  for (const [name, init] of Object.entries(variants)) {
    const { page, context, errors } = await freshPage(init);
    const result = await page.evaluate(() => {
      const { preferences: p, activityStore } = window.modules;
      const start = { ...p.readPreferences() };
      return {
        start,
        flips: [p.toggleLanguage(), p.toggleTheme(), p.setPdfLanguage('en')],
        logWritten: activityStore.writeActivityLog(['entry']),
        log: activityStore.readActivityLog(),
      };
    });
    assert.deepEqual(
      result,
      {
        start: { lang: 'it', theme: 'light', pdfLang: 'it' },
        flips: ['en', 'dark', 'en'],
        logWritten: false,
        log: [],
      },
      name,
    );
    assert.deepEqual(errors, [], name);
    await context.close();
  }
});
