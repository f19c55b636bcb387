// A plain browser's first start follows its languages and prefers-color-scheme
// until the user picks; a stored choice always wins.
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

async function started(context, init) {
  const { page, context: opened } = await app.newPage({ context, init });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const shown = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    title: document.querySelector('.win-view.is-active .win-page-title').textContent,
  }));
  await opened.close();
  return shown;
}

test("the browser's language and colour scheme, until the user picks", async () => {
  const cases = [
    [
      { locale: 'en-US', colorScheme: 'dark' },
      { lang: 'en', theme: 'dark', title: 'Create a vault' },
    ],
    [
      { locale: 'en-GB', colorScheme: 'light' },
      { lang: 'en', theme: 'light', title: 'Create a vault' },
    ],
    [
      { locale: 'it-IT', colorScheme: 'dark' },
      { lang: 'it', theme: 'dark', title: 'Crea un vault' },
    ],
    // Neither Italian nor English: the app's default, Italian.
    [
      { locale: 'de-DE', colorScheme: 'no-preference' },
      { lang: 'it', theme: 'light', title: 'Crea un vault' },
    ],
  ];
  for (const [context, expected] of cases) assert.deepEqual(await started(context), expected, JSON.stringify(context));
});

test('a stored choice wins over the browser', async () => {
  const stored = "localStorage.setItem('vault-lang', 'it'); localStorage.setItem('vault-theme', 'light');";
  assert.deepEqual(await started({ locale: 'en-US', colorScheme: 'dark' }, stored), {
    lang: 'it',
    theme: 'light',
    title: 'Crea un vault',
  });
});
