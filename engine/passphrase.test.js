import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_WORDS, MAX_WORDS, MIN_WORDS, generatePassphrase, passphraseBits } from './passphrase.js';
import { GUESSES_PER_SECOND, crackSeconds, crackTimeUnit } from './crack-time.js';

// A generator that hands out the given 32-bit values in turn.
const scripted = (values) => {
  let i = 0;
  return (array) => {
    array[0] = values[i++];
    return array;
  };
};

test('words are drawn uniformly: values past the last whole multiple of the list are drawn again', () => {
  const words = ['a', 'b', 'c'];
  // 2^32 = 3 × 1431655765 + 1: the value 4294967295 is the one left over and is refused.
  const phrase = generatePassphrase(words, 4, { random: scripted([0, 4294967295, 1, 2, 4294967294]) });
  assert.equal(phrase, 'a-b-c-c');
});

test('the length stays within 4 and 10 words, 6 by default; the list must offer a choice', () => {
  const words = Array.from({ length: 16 }, (_, i) => `w${i}`);
  const count = (phrase) => phrase.split('-').length;
  assert.equal(count(generatePassphrase(words)), DEFAULT_WORDS);
  for (const [asked, got] of [
    [1, MIN_WORDS],
    [7, 7],
    [99, MAX_WORDS],
    ['8', 8],
    ['x', DEFAULT_WORDS],
  ])
    assert.equal(count(generatePassphrase(words, asked)), got, String(asked));
  assert.throws(() => generatePassphrase(['only'], 6), RangeError);
  assert.equal(generatePassphrase(words, 4, { separator: ' ' }).split(' ').length, 4);
});

test('with the system generator every word of a small list turns up, and no other', () => {
  const words = ['uno', 'due', 'tre', 'quattro'];
  const seen = new Set();
  for (let i = 0; i < 200; i++) for (const w of generatePassphrase(words, 10).split('-')) seen.add(w);
  assert.deepEqual([...seen].sort(), [...words].sort());
  assert.equal(passphraseBits(7776, 6).toFixed(1), '77.5');
});

test('time to crack: guesses at the rate of one RTX 4090 against 250,000 iterations, in the largest unit', () => {
  assert.equal(Math.round(GUESSES_PER_SECOND), 35427); // 8.8657e6 × 999 / 250,000
  const cases = [
    [0, { unit: 'instant', count: 0 }],
    [0.5, { unit: 'instant', count: 0 }],
    [59, { unit: 'seconds', count: 59 }],
    [3600 * 5 + 1, { unit: 'hours', count: 5 }],
    [86400 * 40, { unit: 'months', count: 1 }],
    [86400 * 365.25 * 3, { unit: 'years', count: 3 }],
    [86400 * 365.25 * 250, { unit: 'centuries', count: 2 }],
    [86400 * 365.25 * 1e6, { unit: 'forever', count: 0 }],
  ];
  for (const [seconds, expected] of cases) assert.deepEqual(crackTimeUnit(seconds), expected, String(seconds));
  assert.equal(crackSeconds(GUESSES_PER_SECOND * 10), 10);
});
