// Display forms of sizes and moments.
import { getLanguage } from './i18n.js';

const KIB = 1024n;
const MIB = 1048576n;

// A finite number as an exact fraction numerator / denominator (a power of
// two): doubling a double that is not yet an integer is always exact.
function exactFraction(value) {
  let numerator = value;
  let denominator = 1n;
  while (!Number.isInteger(numerator)) {
    numerator *= 2;
    denominator *= 2n;
  }
  return [BigInt(numerator), denominator];
}

// Floor division for BigInt (its `/` truncates toward zero).
function floorDiv(a, b) {
  const q = a / b;
  return a % b !== 0n && a < 0n !== b < 0n ? q - 1n : q;
}

// value / unit with `decimals` digits after the point, nearest, ties toward
// the larger number, computed on exact integers.
function fixedQuotient(value, unit, decimals) {
  const [numerator, denominator] = exactFraction(value);
  const scale = 10n ** BigInt(decimals);
  const divisor = unit * denominator;
  const scaled = floorDiv(2n * numerator * scale + divisor, 2n * divisor);
  const sign = scaled < 0n ? '-' : '';
  const digits = (scaled < 0n ? -scaled : scaled).toString().padStart(decimals + 1, '0');
  return `${sign}${digits.slice(0, -decimals)}.${digits.slice(-decimals)}`;
}

export function formatBytes(bytes) {
  const value = Number(bytes);
  if (!bytes || !Number.isFinite(value) || value === 0) return '0 KB';
  if (value < 1048576) return `${fixedQuotient(value, KIB, 1)} KB`;
  return `${fixedQuotient(value, MIB, 2)} MB`;
}

function toMoment(value) {
  if (value instanceof Date) return new Date(value.getTime());
  if (typeof value === 'string' || typeof value === 'number') return new Date(value);
  return new Date(NaN);
}

// One formatter per locale: building the display through Date#toLocaleString
// costs a fresh formatter on every call, which is slow in WebKit's engine
// (about 0.14 ms a call; a File manager of 1,000 cards calls it 1,000 times).
// These options are exactly what toLocaleString uses when given none.
const DATE_TIME_FIELDS = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
};
const formatters = new Map();

function formatterFor(locale) {
  let formatter = formatters.get(locale);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, DATE_TIME_FIELDS);
    formatters.set(locale, formatter);
  }
  return formatter;
}

const interfaceLocale = () => (getLanguage() === 'en' ? 'en-US' : 'it-IT');

// Local date and time with seconds, in the locale of the interface language.
export function formatDate(value) {
  const locale = interfaceLocale();
  const moment = toMoment(value);
  if (Number.isNaN(moment.getTime())) return moment.toLocaleString(locale);
  return formatterFor(locale).format(moment);
}

// Makes the interface language's formatter ahead of its first use, and uses
// it once. In WebKit the first one costs ~5 ms on a quiet machine and 15-40
// ms on a loaded one (ICU's locale data and date patterns), and without this
// the first moment formatted in a window was the activity line of the first
// Create or Open, in the task that finishes it (measured: the longest stall
// of those jobs).
export function prepareDateFormat() {
  formatterFor(interfaceLocale()).format(new Date(0));
}
