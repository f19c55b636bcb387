// The two rules a vault can carry, an expiry and an open limit: how the
// expiry is chosen and clamped, how the rules are tested, how an open is
// counted, and the badges that summarise them.
import { formatDate, t } from './messages.js';
import { nowIso, parseMoment } from './timestamps.js';
import { numberMember } from './record-read.js';

export const MAX_EXPIRY_MS = 24 * 60 * 60 * 1000;

// Counts (maxOpens, openCount) when absent or null are 0; so is anything
// that is not a finite number or a text that reads as one (an object, an
// array, true).
export function readCount(value) {
  return numberMember(value) ?? 0;
}

// The expiry moment in milliseconds, or null for none: absent, null, empty
// or not readable as a moment.
export function expiryMoment(vault) {
  return parseMoment(vault?.expiresAt);
}

export function isExpired(vault, now = Date.now()) {
  const moment = expiryMoment(vault);
  return moment !== null && moment <= now;
}

export function opensLeft(vault) {
  return readCount(vault?.maxOpens) - readCount(vault?.openCount);
}

export function isExhausted(vault) {
  return readCount(vault?.maxOpens) > 0 && opensLeft(vault) <= 0;
}

// Makes a successful decryption a counted open, on the very object that was
// decrypted; the caller decides where the new count is written.
export function countOpen(record, now = Date.now()) {
  record.openCount = readCount(record.openCount) + 1;
  record.lastOpenedAt = nowIso(now);
  return record;
}

// The expiry input's value ("YYYY-MM-DDTHH:mm", optionally with seconds) read
// as a local moment, or null when it is not a real local date and time.
const LOCAL_INPUT = /^(\d{4,6})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

export function parseLocalDateTime(text) {
  const m = typeof text === 'string' ? LOCAL_INPUT.exec(text) : null;
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map((part) => Number(part ?? 0));
  const millis = m[7] ? Number(m[7].padEnd(3, '0')) : 0;
  const date = new Date(year, month - 1, day, hour, minute, second, millis);
  // The Date constructor rolls impossible values over (February 30 becomes
  // March 1); such an input is not a date.
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  return date.getTime();
}

// The expiry to seal with, from the expiry input at the press of Create:
// none for an empty, unreadable, past or present input; the chosen moment; or,
// beyond 24 hours from now, exactly 24 hours from now, flagged as clamped.
export function computeClampedExpiry(inputValue, now = Date.now()) {
  const none = { expiresAt: null, clamped: false };
  if (inputValue === undefined || inputValue === null || inputValue === '') return none;
  const chosen = parseLocalDateTime(inputValue);
  if (chosen === null || chosen <= now) return none;
  const limit = now + MAX_EXPIRY_MS;
  if (chosen > limit) return { expiresAt: nowIso(limit), clamped: true };
  return { expiresAt: nowIso(chosen), clamped: false };
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

// "YYYY-MM-DDTHH:mm" of a moment in local time, using the UTC offset in force
// at `offsetAt` (the bounds of the expiry input share the offset of "now").
export function toLocalMinute(moment, offsetAt = moment) {
  const offsetMs = new Date(offsetAt).getTimezoneOffset() * 60000;
  const d = new Date(moment - offsetMs);
  return (
    `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}` +
    `T${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`
  );
}

// Lower and upper bound of the expiry input: now and now plus 24 hours, both
// in local time with the offset in force now, cut to the minute.
export function expiryInputBounds(now = Date.now()) {
  return { min: toLocalMinute(now, now), max: toLocalMinute(now + MAX_EXPIRY_MS, now) };
}

export const BADGE_TONES = Object.freeze({ neutral: 'neutral', warning: 'warning', danger: 'danger' });

// Whether the record carries a rule this app keeps for it (an expiry or an
// open limit): such rules live in this profile's library only.
export function hasLocalRules(record) {
  return expiryMoment(record) !== null || readCount(record?.maxOpens) > 0;
}

// The rule summary of a stored record, in the current language, in order:
// expiry, opens left, key size.
export function vaultBadges(record, now = Date.now()) {
  const badges = [];
  const expiry = expiryMoment(record);
  if (expiry !== null) {
    badges.push(
      expiry <= now
        ? { label: t('fm.expired'), tone: BADGE_TONES.danger }
        : { label: formatDate(record.expiresAt), tone: BADGE_TONES.neutral },
    );
  }
  if (readCount(record?.maxOpens) > 0) {
    const left = opensLeft(record);
    badges.push(
      left <= 0
        ? { label: t('fm.opensExhausted'), tone: BADGE_TONES.danger }
        : { label: t('fm.opensLeft', { n: left }), tone: left <= 1 ? BADGE_TONES.warning : BADGE_TONES.neutral },
    );
  }
  // Absence means 256; a key length of another type shows no badge rather
  // than a made-up one (the vault fails to open all the same).
  const keyLength = record?.keyLength === undefined ? 256 : numberMember(record.keyLength);
  if (keyLength !== undefined) badges.push({ label: `AES-${keyLength}`, tone: BADGE_TONES.neutral });
  return badges;
}
