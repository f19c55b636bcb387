// The parts of the expiry control, in the interface language's order and
// clock, and what a typed digit does to one. The control's value is the form
// of a local date-and-time input ("YYYY-MM-DDTHH:mm"), empty until every part
// is filled with a real date.

// it: day/month/year, 24-hour (as the cards' formatDate in it-IT);
// en: month/day/year, 12-hour with AM/PM (as formatDate in en-US).
const LAYOUTS = {
  it: ['day', '/', 'month', '/', 'year', ' ', 'hour', ':', 'minute'],
  en: ['month', '/', 'day', '/', 'year', ', ', 'hour', ':', 'minute', ' ', 'dayPeriod'],
};

export const PART_NAMES = ['day', 'month', 'year', 'hour', 'minute', 'dayPeriod'];

export function layoutFor(lang) {
  return LAYOUTS[lang === 'en' ? 'en' : 'it'];
}

export const usesDayPeriod = (lang) => lang === 'en';

// Digits a part holds and the range of its number.
export function partRange(part, lang) {
  switch (part) {
    case 'day':
      return { digits: 2, min: 1, max: 31 };
    case 'month':
      return { digits: 2, min: 1, max: 12 };
    case 'year':
      return { digits: 4, min: 1, max: 9999 };
    case 'hour':
      return usesDayPeriod(lang) ? { digits: 2, min: 1, max: 12 } : { digits: 2, min: 0, max: 23 };
    case 'minute':
      return { digits: 2, min: 0, max: 59 };
    default:
      return null;
  }
}

// A digit typed into a part that holds `text` (its digits so far, '' when
// empty; a part already full starts again). Returns the part's new digits
// and whether the focus moves on: once the part is full, or once no further
// digit could keep it in range (a day of 4, a month of 2, an hour of 3).
export function typeDigit(part, text, digit, lang) {
  const range = partRange(part, lang);
  const held = text.length >= range.digits ? '' : text;
  let next = held + digit;
  if (Number(next) > range.max) next = digit;
  const full = next.length >= range.digits;
  const noRoom = Number(`${next}0`) > range.max;
  return { text: next, advance: full || (noRoom && Number(next) >= range.min) };
}

// The part's digits as shown once it is left: padded to its width; a number
// out of range is brought into it (a month of "0" becomes "01").
export function settlePart(part, text, lang) {
  if (text === '') return '';
  const range = partRange(part, lang);
  const value = Math.min(Math.max(Number(text), range.min), range.max);
  return String(value).padStart(range.digits, '0');
}

// One step up or down with the arrow keys, wrapping within the range; an
// empty part starts from `fallback` (the matching part of a moment nearby).
export function stepPart(part, text, delta, lang, fallback) {
  const range = partRange(part, lang);
  if (text === '') return String(fallback).padStart(range.digits, '0');
  const span = range.max - range.min + 1;
  const value = ((((Number(text) - range.min + delta) % span) + span) % span) + range.min;
  return String(value).padStart(range.digits, '0');
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

// The parts of a moment (a Date) in local time, as the control shows them.
export function partsOfDate(date, lang) {
  const hours = date.getHours();
  const parts = {
    day: pad(date.getDate()),
    month: pad(date.getMonth() + 1),
    year: pad(date.getFullYear(), 4),
    minute: pad(date.getMinutes()),
  };
  if (usesDayPeriod(lang)) {
    parts.hour = pad(hours % 12 === 0 ? 12 : hours % 12);
    parts.dayPeriod = hours < 12 ? 'AM' : 'PM';
  } else {
    parts.hour = pad(hours);
  }
  return parts;
}

// The value form "YYYY-MM-DDTHH:mm" of the parts, or '' while a part is
// missing or the parts are no real date (February 30).
export function valueOfParts(parts, lang) {
  const needed = layoutFor(lang).filter((piece) => PART_NAMES.includes(piece));
  if (needed.some((part) => !parts[part])) return '';
  let hour = Number(parts.hour);
  if (usesDayPeriod(lang)) {
    if (hour < 1 || hour > 12) return '';
    hour = (hour % 12) + (parts.dayPeriod === 'PM' ? 12 : 0);
  }
  const [year, month, day, minute] = ['year', 'month', 'day', 'minute'].map((part) => Number(parts[part]));
  const date = new Date(year, month - 1, day, hour, minute);
  date.setFullYear(year);
  if (date.getMonth() !== month - 1 || date.getDate() !== day || hour > 23 || minute > 59) return '';
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}T${pad(hour)}:${pad(minute)}`;
}

// The parts of a value form, or null when it is not one.
export function partsOfValue(value, lang) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value ?? '');
  if (!m) return null;
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]));
  date.setFullYear(Number(m[1]));
  return partsOfDate(date, lang);
}

// The weeks of a month for the calendar, each a list of seven Dates (days of
// the months around it fill the first and last week): weeks start on Monday
// for Italian and on Sunday for English.
export function monthWeeks(year, month, lang) {
  const firstWeekday = lang === 'en' ? 0 : 1;
  const first = new Date(year, month, 1);
  const back = (first.getDay() - firstWeekday + 7) % 7;
  const start = new Date(year, month, 1 - back);
  const weeks = [];
  for (let cursor = start; weeks.length === 0 || cursor.getMonth() === month;) {
    const week = [];
    for (let i = 0; i < 7; i += 1) {
      week.push(cursor);
      cursor = new Date(cursor.getFullYear(), cursor.getMonth(), cursor.getDate() + 1);
    }
    weeks.push(week);
  }
  return weeks;
}
