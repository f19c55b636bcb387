// prepareDateFormat makes the formatter of the interface language, so that
// formatDate later makes none (its own file: the formatters are cached for
// the life of the module).
process.env.TZ = 'Europe/Rome';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatDate, prepareDateFormat } from './format.js';
import { setLanguage } from './i18n.js';

test('prepareDateFormat makes the formatter formatDate then uses, for each language', () => {
  const Original = Intl.DateTimeFormat;
  const made = [];
  Intl.DateTimeFormat = function DateTimeFormat(locale, options) {
    made.push(locale);
    return new Original(locale, options);
  };
  try {
    const moment = new Date('2026-06-10T09:30:20Z');
    for (const [lang, locale, shown] of [
      ['it', 'it-IT', /^10\/06\/2026, 11:30:20$/],
      ['en', 'en-US', /^6\/10\/2026, 11:30:20\sAM$/],
    ]) {
      setLanguage(lang);
      made.length = 0;
      prepareDateFormat();
      assert.deepEqual(made, [locale], lang);
      assert.match(formatDate(moment), shown, lang);
      prepareDateFormat();
      assert.deepEqual(made, [locale], `${lang}: a formatter made again`);
    }
  } finally {
    Intl.DateTimeFormat = Original;
  }
});
