// Moments as exchanged in vault documents: ISO 8601 text in UTC with
// milliseconds and the letter Z (YYYY-MM-DDTHH:mm:ss.sssZ).

export function nowIso(now = Date.now()) {
  return new Date(now).toISOString();
}

// The ISO 8601 date-time forms that JavaScript engines must all read alike: a
// date, optionally a time, optionally an offset (none = local time). Looser
// texts ("May 1 2024") and impossible dates (February 30) are read differently
// by different engines, so they do not count as moments here.
const ISO_MOMENT =
  /^([+-]\d{6}|\d{4})(?:-(\d{2})(?:-(\d{2}))?)?(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|[+-](\d{2}):(\d{2}))?)?$/;

function daysInMonth(year, month) {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

function inRange(text, low, high) {
  if (text === undefined) return true;
  const n = Number(text);
  return n >= low && n <= high;
}

// Milliseconds since the epoch, or null when the value does not read as a moment.
export function parseMoment(value) {
  if (typeof value !== 'string') return null;
  const m = ISO_MOMENT.exec(value);
  if (!m) return null;
  const [, year, month, day, hour, minute, second, , offH, offM] = m;
  if (year === '-000000') return null;
  if (!inRange(month, 1, 12) || !inRange(hour, 0, 23) || !inRange(minute, 0, 59)) return null;
  if (!inRange(second, 0, 59) || !inRange(offH, 0, 23) || !inRange(offM, 0, 59)) return null;
  if (day !== undefined && !inRange(day, 1, daysInMonth(Number(year), Number(month)))) return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}
