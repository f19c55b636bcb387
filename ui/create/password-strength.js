// Password strength meter of the Create view: zxcvbn-ts
// estimates how many guesses the password takes (common passwords, English
// and Italian common words and names, the EFF passphrase words); engine/crack-time.js turns
// that into the time one stated graphics card needs against this vault's
// PBKDF2 cost, said in plain words under the bars. It only informs: the
// create handler never looks at it. The estimator's dictionaries are ranked
// on the first password typed, not at start-up.
import { ZxcvbnFactory } from '@zxcvbn-ts/core';
// The dictionaries one by one: the packages' indexes also bring Wikipedia
// word lists and English surnames, 1.2 MB more in the page for little.
import adjacencyGraphs from '@zxcvbn-ts/language-common/dist/adjacencyGraphs.json.mjs';
import passwords from '@zxcvbn-ts/language-common/dist/passwords.json.mjs';
import diceware from '@zxcvbn-ts/language-common/dist/diceware.json.mjs';
import englishWords from '@zxcvbn-ts/language-en/dist/commonWords.json.mjs';
import englishNames from '@zxcvbn-ts/language-en/dist/firstnames.json.mjs';
import italianWords from '@zxcvbn-ts/language-it/dist/commonWords.json.esm.js';
import italianNames from '@zxcvbn-ts/language-it/dist/firstnames.json.esm.js';
import italianSurnames from '@zxcvbn-ts/language-it/dist/lastnames.json.esm.js';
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

let estimator = null;
function zxcvbn() {
  estimator ??= new ZxcvbnFactory({
    dictionary: {
      passwords,
      diceware,
      'commonWords-en': englishWords,
      'firstnames-en': englishNames,
      'commonWords-it': italianWords,
      'firstnames-it': italianNames,
      'lastnames-it': italianSurnames,
    },
    graphs: adjacencyGraphs,
  });
  return estimator;
}

// { guesses, score 0-4, seconds }: the estimator's expected guesses for the
// password and the time they take against this vault's key derivation.
export function estimatePassword(password) {
  const text = String(password ?? '');
  if (text === '') return { guesses: 0, score: 0, seconds: 0 };
  const result = zxcvbn().check(text.slice(0, MAX_ESTIMATED));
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

// Lights the bars and says the time to crack in `line` (empty for no password).
export function renderPasswordStrength(meter, password, line = null) {
  const estimate = estimatePassword(password);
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
