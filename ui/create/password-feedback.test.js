import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scorePassword, strengthClass } from './password-strength.js';
import { passwordMatchState } from './password-match.js';

test('scorePassword adds one point per rule that holds', () => {
  const cases = [
    ['', 0],
    ['abc', 0],
    ['abcdefgh', 1], // length 8
    ['abcdefgH', 2], // length 8 + both cases
    ['abcdefghijkl', 2], // length 8 and 12
    ['Abcdefghijk1!', 4],
    ['aB', 1], // both cases only
    ['1!', 1], // digit and symbol only
    ['1 ', 1], // a blank is a symbol
    ['1é', 1], // a non-ASCII letter is a symbol
    ['éèàòùÉ', 0], // non-ASCII letters are not ASCII letters
    ['ÀÈIOUaei', 2], // one ASCII upper (I) and lower: length 8 + cases
    ['12345678', 1], // digits but no symbol
    ['!!!!!!!!', 1], // symbol but no digit
  ];
  for (const [password, expected] of cases) assert.equal(scorePassword(password), expected, JSON.stringify(password));
});

test('lengths are UTF-16 code units: four astral characters are eight units', () => {
  assert.equal('😀😀😀😀'.length, 8);
  assert.equal(scorePassword('😀😀😀😀'), 1);
  assert.equal(scorePassword('😀😀😀'), 0);
});

test('the lit class follows the score', () => {
  assert.deepEqual([0, 1, 2, 3, 4].map(strengthClass), [
    null,
    'is-on-weak',
    'is-on-mid',
    'is-on-strong',
    'is-on-strong',
  ]);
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
