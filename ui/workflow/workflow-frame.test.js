import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setLanguage } from '../i18n/i18n.js';
import { failureMessage } from './workflow-frame.js';

const named = (name, message) => Object.assign(new Error(message), { name });

test('a full disk is told in the interface language; other failures keep their own words', () => {
  const cases = [
    [
      'it',
      named('QuotaExceededError', 'The disk is full.'),
      'Spazio su disco insufficiente: non è stato salvato nulla.',
    ],
    ['en', named('QuotaExceededError', 'The disk is full.'), 'Not enough disk space: nothing was saved.'],
    ['it', new Error('Password errata.'), 'Password errata.'],
    ['it', 'plain text', 'plain text'],
  ];
  for (const [language, error, shown] of cases) {
    setLanguage(language);
    assert.equal(failureMessage(error), shown, `${language}: ${error?.message ?? error}`);
  }
});
