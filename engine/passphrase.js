// Passphrases of words drawn uniformly at random from a list, with the
// system's generator (crypto.getRandomValues) and rejection sampling, so that
// every word is equally likely and the strength is exactly
// count × log2(list length) bits.

export const MIN_WORDS = 4;
export const MAX_WORDS = 10;
export const DEFAULT_WORDS = 6;

const systemRandom = (array) => globalThis.crypto.getRandomValues(array);

// A uniform index below `n` (n ≤ 2^32) from 32-bit random values.
function uniformIndex(n, random) {
  const limit = Math.floor(0x100000000 / n) * n;
  const value = new Uint32Array(1);
  for (;;) {
    random(value);
    if (value[0] < limit) return value[0] % n;
  }
}

// `count` words of `words` (distinct entries) joined by `separator`.
export function generatePassphrase(words, count = DEFAULT_WORDS, { random = systemRandom, separator = '-' } = {}) {
  if (!Array.isArray(words) || words.length < 2) throw new RangeError('a word list of at least two words');
  const n = Math.min(MAX_WORDS, Math.max(MIN_WORDS, Math.trunc(Number(count)) || DEFAULT_WORDS));
  const chosen = [];
  for (let i = 0; i < n; i++) chosen.push(words[uniformIndex(words.length, random)]);
  return chosen.join(separator);
}

export function passphraseBits(listLength, count) {
  return count * Math.log2(listLength);
}
