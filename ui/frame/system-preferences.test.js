import { test } from 'node:test';
import assert from 'node:assert/strict';
import { interfaceLanguageOf, systemPreferences } from './system-preferences.js';

test("the interface language of the user's list: its first Italian or English entry", () => {
  const cases = [
    [['en-US', 'it'], 'en'],
    [['it-IT', 'en'], 'it'],
    [['de-DE', 'fr', 'EN_gb'], 'en'],
    [['de-DE', 'fr'], undefined],
    [[], undefined],
    [undefined, undefined],
    [['italian'], undefined],
  ];
  for (const [languages, expected] of cases) assert.equal(interfaceLanguageOf(languages), expected, String(languages));
});

const browser = ({ languages, language, dark = false, light = false }) => ({
  navigator: { languages, language },
  matchMedia: (query) => ({ matches: query.includes('dark') ? dark : query.includes('light') ? light : false }),
});

test("a plain browser's languages and colour scheme", () => {
  assert.deepEqual(systemPreferences(browser({ languages: ['en-US'], dark: true })), { lang: 'en', theme: 'dark' });
  assert.deepEqual(systemPreferences(browser({ languages: ['it-IT'], light: true })), { lang: 'it', theme: 'light' });
  assert.deepEqual(systemPreferences(browser({ languages: [], language: 'en-GB' })), {
    lang: 'en',
    theme: undefined,
  });
  assert.deepEqual(systemPreferences({}), { lang: undefined, theme: undefined });
});

test("in the desktop host the desktop's settings, as the host hands them over, and nothing else", () => {
  const host = (language, colorScheme) => ({
    ...browser({ languages: ['it-IT'], light: true }),
    __VELMORA_DESKTOP__: { language, colorScheme },
  });
  assert.deepEqual(systemPreferences(host('en', 'dark')), { lang: 'en', theme: 'dark' });
  // The desktop said nothing of use: the defaults, not WebKit's view of the process.
  assert.deepEqual(systemPreferences(host('', '')), { lang: undefined, theme: undefined });
  assert.deepEqual(systemPreferences(host('de', 'sepia')), { lang: undefined, theme: undefined });
});
