// The language pass over the application's real markup: every keyed element
// and placeholder, the document language, the language switch, and the
// redraws that follow.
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

// window.pageTexts() in the page: what every keyed element shows.
function definePageTexts() {
  window.pageTexts = () => ({
    lang: document.documentElement.lang,
    texts: [...document.querySelectorAll('[data-i18n]')].map((el) => [el.dataset.i18n, el.textContent]),
    placeholders: [...document.querySelectorAll('[data-i18n-placeholder]')].map((el) => [
      el.dataset.i18nPlaceholder,
      el.placeholder,
    ]),
    flag: document.getElementById('langFlag')?.textContent,
    label: document.getElementById('langLabel')?.textContent,
  });
}

async function markupPage() {
  const opened = await app.newPage({ path: '/modules-in-app.html', init: definePageTexts });
  await opened.page.waitForFunction(() => window.modules);
  return opened;
}

const expectedTexts = (table, state) => ({
  texts: state.texts.map(([key]) => [key, table[key]]),
  placeholders: state.placeholders.map(([key]) => [key, table[key]]),
});

test('the markup is keyed with table keys, holds only text in keyed elements, and starts in Italian', async () => {
  const { page, context } = await markupPage();
  const { state, table, withChildren } = await page.evaluate(() => ({
    state: window.pageTexts(),
    table: window.modules.translations.TRANSLATIONS,
    withChildren: [...document.querySelectorAll('[data-i18n]')]
      .filter((el) => el.children.length > 0)
      .map((el) => el.dataset.i18n),
  }));
  assert.ok(state.texts.length > 0 && state.placeholders.length > 0, 'the page carries keyed elements');
  const unknown = [...state.texts, ...state.placeholders]
    .map(([key]) => key)
    .filter((key) => !Object.hasOwn(table.it, key));
  assert.deepEqual(unknown, [], 'keys missing from the table');
  assert.deepEqual(withChildren, [], 'keyed elements whose children the pass would erase');
  assert.equal(state.lang, 'it');
  assert.deepEqual({ texts: state.texts, placeholders: state.placeholders }, expectedTexts(table.it, state));
  assert.deepEqual([state.flag, state.label], ['🇮🇹', 'IT']);
  await context.close();
});

test('the pass relabels the whole page, restores overwritten keyed texts and sets the switch', async () => {
  const { page, context, errors } = await markupPage();
  const cases = [
    // [language, table used, flag, label]
    ['en', 'en', '🇬🇧', 'EN'],
    ['it', 'it', '🇮🇹', 'IT'],
    ['de', 'it', '🇮🇹', 'IT'],
    ['en', 'en', '🇬🇧', 'EN'],
  ];
  for (const [lang, tableName, flag, label] of cases) {
    const { state, table } = await page.evaluate((lang) => {
      // Workflows write their own texts into keyed elements (status lines, the
      // status bar); the pass puts the key's text back.
      for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = 'written by a workflow';
      for (const el of document.querySelectorAll('[data-i18n-placeholder]')) el.placeholder = 'stale';
      window.modules.i18n.setLanguage(lang);
      window.modules.i18n.applyLanguage();
      return { state: window.pageTexts(), table: window.modules.translations.TRANSLATIONS };
    }, lang);
    assert.equal(state.lang, lang);
    assert.deepEqual(
      { texts: state.texts, placeholders: state.placeholders },
      expectedTexts(table[tableName], state),
      lang,
    );
    assert.deepEqual([state.flag, state.label], [flag, label], lang);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('registered redraws run after the relabelling, in the order they were added', async () => {
  const { page, context } = await markupPage();
  const seen = await page.evaluate(() => {
    const { i18n } = window.modules;
    const seen = [];
    const title = () => document.querySelector('[data-i18n="nav.create"]').textContent;
    i18n.onLanguageApplied(() => seen.push(['security', document.documentElement.lang, title()]));
    i18n.onLanguageApplied(() => seen.push(['activity', document.getElementById('langLabel').textContent]));
    i18n.onLanguageApplied(() => seen.push(['file manager']));
    i18n.setLanguage('en');
    i18n.applyLanguage();
    return seen;
  });
  assert.deepEqual(seen, [['security', 'en', 'Create vault'], ['activity', 'EN'], ['file manager']]);
  await context.close();
});

test('dates in this browser: the locale of the interface language, local time, seconds', async () => {
  const { page, context } = await app.newPage({ path: '/modules.html', context: { timezoneId: 'America/New_York' } });
  await page.waitForFunction(() => window.modules);
  const shown = await page.evaluate(() => {
    const { i18n, format } = window.modules;
    const out = {};
    for (const lang of ['it', 'en', 'xx']) {
      i18n.setLanguage(lang);
      out[lang] = format.formatDate('2026-03-01T04:05:06.000Z');
    }
    out.invalid = format.formatDate('yesterday-ish');
    return out;
  });
  // 23:05:06 on 28 February in New York.
  assert.match(shown.it, /^28\/0?2\/2026, 23:05:06$/);
  assert.match(shown.en, /^2\/28\/2026, 11:05:06\sPM$/);
  assert.match(shown.xx, /^28\/0?2\/2026, 23:05:06$/);
  assert.equal(shown.invalid, 'Invalid Date');
  await context.close();
});
