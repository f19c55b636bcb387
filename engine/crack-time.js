// How long guessing a password would take against this vault's key
// derivation, in plain words. The format derives the key with
// PBKDF2-HMAC-SHA256 at 250,000 iterations (OWASP advises 600,000 for that
// function today; the format keeps 250,000 so that every vault opens).
//
// The attacker assumed: one NVIDIA GeForce RTX 4090 running hashcat, whose
// published benchmark (hashcat 6.2.6, mode 10900) is about 8.87 million
// PBKDF2-HMAC-SHA256 guesses a second at 999 iterations. Guessing cost grows
// with the iterations, so at 250,000 that card tries about 35,400 a second.

export const ITERATIONS = 250_000;
export const OWASP_ITERATIONS = 600_000;
export const REFERENCE_RATE = 8.8657e6; // guesses per second at REFERENCE_ITERATIONS
export const REFERENCE_ITERATIONS = 999;
export const GUESSES_PER_SECOND = (REFERENCE_RATE * REFERENCE_ITERATIONS) / ITERATIONS;

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const MONTH = 30.44 * DAY;
const YEAR = 365.25 * DAY;
const CENTURY = 100 * YEAR;

// Seconds to try `guesses` passwords (the estimator's expected number of guesses).
export function crackSeconds(guesses, rate = GUESSES_PER_SECOND) {
  return Number(guesses) / rate;
}

// The largest unit that fits: { unit, count }, with count rounded down; under
// a second is 'instant', from a thousand centuries on 'forever'.
export function crackTimeUnit(seconds) {
  if (!(seconds >= 1)) return { unit: 'instant', count: 0 };
  const units = [
    ['centuries', CENTURY],
    ['years', YEAR],
    ['months', MONTH],
    ['days', DAY],
    ['hours', HOUR],
    ['minutes', MINUTE],
    ['seconds', 1],
  ];
  if (seconds >= 1000 * CENTURY) return { unit: 'forever', count: 0 };
  for (const [unit, size] of units) {
    if (seconds >= size) return { unit, count: Math.floor(seconds / size) };
  }
  return { unit: 'seconds', count: Math.floor(seconds) };
}
