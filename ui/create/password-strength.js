// Password strength meter of the Create view: zxcvbn-ts
// estimates how many guesses the password takes (common passwords, English
// and Italian common words and names, the EFF passphrase words); engine/crack-time.js turns
// that into the time one stated graphics card needs against this vault's
// PBKDF2 cost, said in plain words under the bars. It only informs: the
// create handler never looks at it. The estimator and its dictionaries are
// made on the first password typed, not at start-up.
import { getLanguage, t } from '../i18n/i18n.js';
import {
  crackSeconds,
  crackTimeUnit,
  GUESSES_PER_SECOND,
  ITERATIONS,
  OWASP_ITERATIONS,
} from '../../engine/crack-time.js';

const STRENGTH_CLASSES = ['is-on-weak', 'is-on-mid', 'is-on-strong'];
// zxcvbn looks at no more than this many characters; past it, the estimate of the start stands.
const MAX_ESTIMATED = 100;

// The estimator, made once on first use (see zxcvbn-estimator.js).
let estimator = null;
export function loadEstimator() {
  estimator ??= import('./zxcvbn-estimator.js').then((module) => module.makeEstimator());
  return estimator;
}

// { guesses, score 0-4, seconds }: the estimator's expected guesses for the
// password and the time they take against this vault's key derivation.
export async function estimatePassword(password) {
  const text = String(password ?? '');
  if (text === '') return { guesses: 0, score: 0, seconds: 0 };
  const result = (await loadEstimator()).check(text.slice(0, MAX_ESTIMATED));
  return { guesses: result.guesses, score: result.score, seconds: crackSeconds(result.guesses) };
}

// Bars lit for a time to crack: under a day 1, under a century 2, under
// ten thousand years 3, beyond 4.
export function barsFor(seconds) {
  if (!(seconds > 0)) return 0;
  const year = 365.25 * 86400;
  if (seconds < 86400) return 1;
  if (seconds < 100 * year) return 2;
  if (seconds < 10000 * year) return 3;
  return 4;
}

// Class of every lit bar for a count of bars; null when none is lit.
export function strengthClass(bars) {
  if (bars <= 0) return null;
  if (bars === 1) return 'is-on-weak';
  if (bars === 2) return 'is-on-mid';
  return 'is-on-strong';
}

// The sentence under the bars, in the interface language.
export function crackTimeText(seconds) {
  const number = new Intl.NumberFormat(getLanguage() === 'it' ? 'it-IT' : 'en-GB');
  const { unit, count } = crackTimeUnit(seconds);
  const singular = { seconds: 'second', minutes: 'minute', hours: 'hour', days: 'day', months: 'month' };
  Object.assign(singular, { years: 'year', centuries: 'century' });
  const key = count === 1 && singular[unit] ? singular[unit] : unit;
  const time = t(`strength.${key}`, { n: number.format(count) });
  return t('strength.sentence', {
    time,
    rate: number.format(Math.round(GUESSES_PER_SECOND / 1000) * 1000),
    iterations: number.format(ITERATIONS),
    owasp: number.format(OWASP_ITERATIONS),
  });
}

// Lights the bars and says the time to crack in `line` (empty for no
// password). An estimate that comes back after the field changed again is
// not drawn: the newer one is.
let drawn = 0;
export async function renderPasswordStrength(meter, password, line = null) {
  const turn = ++drawn;
  const estimate = await estimatePassword(password);
  if (turn !== drawn) return estimate;
  const bars = barsFor(estimate.seconds);
  const lit = strengthClass(bars);
  if (meter) {
    [...meter.children].forEach((bar, index) => {
      bar.classList.remove(...STRENGTH_CLASSES);
      if (lit && index < bars) bar.classList.add(lit);
    });
  }
  if (line) line.textContent = password ? crackTimeText(estimate.seconds) : '';
  return estimate;
}
