// Theme at start from the stored preference, else the system's, and the theme toggle.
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

async function startApp(storedTheme) {
  // Seeds the store only on the first load, so a reload sees what the page wrote.
  const init =
    storedTheme === undefined
      ? undefined
      : `(() => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('vault-theme', ${JSON.stringify(storedTheme)});
  })()`;
  const opened = await app.newPage({ init, context: { colorScheme: 'dark' } });
  await opened.page.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

const themeShown = (page) =>
  page.evaluate(() => ({
    attribute: document.documentElement.dataset.theme,
    icon: document.querySelector('#themeIcon use').getAttribute('href'),
    background: getComputedStyle(document.body).backgroundColor,
    text: getComputedStyle(document.body).color,
    accent: getComputedStyle(document.querySelector('.win-nav__item.is-active .win-nav__icon')).color,
    stored: localStorage.getItem('vault-theme'),
  }));

const LIGHT = { icon: '#i-sun', background: 'rgb(243, 243, 243)', text: 'rgb(26, 26, 26)', accent: 'rgb(0, 95, 184)' };
const DARK = {
  icon: '#i-moon',
  background: 'rgb(32, 32, 32)',
  text: 'rgb(255, 255, 255)',
  accent: 'rgb(96, 205, 255)',
};

test('the stored theme applies at start; without one the page follows the system, which prefers dark here', async () => {
  const cases = [
    [undefined, { attribute: 'dark', ...DARK, stored: null }],
    ['', { attribute: 'dark', ...DARK, stored: '' }],
    ['light', { attribute: 'light', ...LIGHT, stored: 'light' }],
    ['dark', { attribute: 'dark', ...DARK, stored: 'dark' }],
    ['sepia', { attribute: 'sepia', ...LIGHT, stored: 'sepia' }],
  ];
  for (const [stored, expected] of cases) {
    const { page, context } = await startApp(stored);
    assert.deepEqual(await themeShown(page), expected, String(stored));
    await context.close();
  }
});

test('the toggle flips the theme, stores it and shows the icon of the theme in force', async () => {
  const { page, context } = await startApp('dark');
  await page.click('#themeToggle');
  assert.deepEqual(await themeShown(page), { attribute: 'light', ...LIGHT, stored: 'light' });
  await page.click('#themeToggle');
  assert.deepEqual(await themeShown(page), { attribute: 'dark', ...DARK, stored: 'dark' });
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  assert.deepEqual(await themeShown(page), { attribute: 'dark', ...DARK, stored: 'dark' });
  await context.close();
});

test('an unknown stored theme flips to light first', async () => {
  const { page, context } = await startApp('sepia');
  await page.click('#themeToggle');
  assert.deepEqual(await themeShown(page), { attribute: 'light', ...LIGHT, stored: 'light' });
  await context.close();
});
