import { test } from 'node:test';
import assert from 'node:assert/strict';
import { barsFor, crackTimeText, estimatePassword, strengthClass } from './password-strength.js';
import { wordListFor } from './passphrase-generator.js';
import { generatePassphrase } from '../../engine/passphrase.js';
import { setLanguage } from '../i18n/i18n.js';
import { passwordMatchState } from './password-match.js';

test('bars follow the time to crack: under a day, a century, ten thousand years, beyond', () => {
  const year = 365.25 * 86400;
  const cases = [
    [0, 0],
    [1, 1],
    [86399, 1],
    [86400, 2],
    [99 * year, 2],
    [100 * year, 3],
    [10000 * year, 4],
  ];
  for (const [seconds, bars] of cases) assert.equal(barsFor(seconds), bars, String(seconds));
  assert.deepEqual([0, 1, 2, 3, 4].map(strengthClass), [
    null,
    'is-on-weak',
    'is-on-mid',
    'is-on-strong',
    'is-on-strong',
  ]);
});

test('the estimator knows common passwords and Italian and English words, and random passphrases beat them', async () => {
  const bars = async (password) => barsFor((await estimatePassword(password)).seconds);
  for (const weak of ['password', '123456', 'qwertyuiop', 'Password1!']) assert.equal(await bars(weak), 1, weak);
  // Dictionary words are cheaper to guess than random letters of the same length, in both languages.
  const guesses = async (password) => (await estimatePassword(password)).guesses;
  const random = await guesses('xqzvtbnwrp');
  assert.ok((await guesses('cassaforte')) < random / 100, 'Italian word');
  assert.ok((await guesses('blackboard')) < random / 100, 'English word');
  // A six-word passphrase from either list holds for over ten thousand years at this cost.
  for (const language of ['en', 'it']) {
    const phrase = generatePassphrase(await wordListFor(language), 6);
    assert.equal(await bars(phrase), 4, `${language}: ${phrase}`);
  }
  assert.deepEqual(await estimatePassword(''), { guesses: 0, score: 0, seconds: 0 });
});

test('the time to crack is said in plain words, with the iteration count and OWASP advice, in both languages', () => {
  setLanguage('en');
  try {
    assert.equal(
      crackTimeText(3 * 3600),
      "Time to guess it: 3 hours, for someone trying 35,000 passwords a second with an RTX 4090 graphics card against this vault's 250,000 PBKDF2 iterations (OWASP advises 600,000).",
    );
    assert.match(crackTimeText(0.2), /^Time to guess it: under a second,/);
    assert.match(crackTimeText(86400 * 31), /^Time to guess it: 1 month,/);
  } finally {
    setLanguage('it');
  }
  assert.match(
    crackTimeText(86400 * 365.25 * 2000),
    /^Tempo per indovinarla: 20 secoli, .* 250\.000 passaggi .* ne consiglia 600\.000\)\.$/,
  );
});

test('the match hint has four fixed states in two languages', () => {
  const cases = [
    ['secret1', '', 'it', { text: '', error: false }],
    ['secret1', 'secret1', 'it', { text: 'Le password coincidono.', error: false }],
    ['secret1', 'secret', 'it', { text: 'Le password non coincidono.', error: true }],
    ['secret1', 'secret1', 'en', { text: 'Passwords match.', error: false }],
    ['secret1', 'x', 'en', { text: 'Passwords do not match.', error: true }],
    ['secret1', 'x', 'fr', { text: 'Le password non coincidono.', error: true }],
    ['', 'x', 'en', { text: 'Passwords do not match.', error: true }],
    ['a ', 'a', 'en', { text: 'Passwords do not match.', error: true }],
  ];
  for (const [password, confirm, lang, expected] of cases) {
    assert.deepEqual(passwordMatchState(password, confirm, lang), expected, `${password}|${confirm}|${lang}`);
  }
});
