// Filtering and ordering of stored vault records for the File manager grid.
// Pure functions over plain records; the grid shows whatever these return.
// Members of the wrong type count as absent (a name that is a number is no
// name), so one damaged record cannot stop the list.
import { numberMember, recordLabel, textMember } from '../../engine/record-read.js';

export const DEFAULT_SORT_MODE = 'date-desc';
export const SORT_MODES = ['date-desc', 'date-asc', 'name-asc', 'name-desc', 'size-desc', 'size-asc'];

// The name a record shows, searches and sorts by.
export function recordName(record) {
  return recordLabel(record);
}

// Plain substring match on lower-cased names; the term is used exactly as typed
// (a single blank matches only names holding a blank). toLowerCase is the
// language-independent default case mapping, so both UI languages agree.
export function filterRecords(records, term) {
  if (!term) return records.slice();
  const needle = String(term).toLowerCase();
  return records.filter((record) => recordName(record).toLowerCase().includes(needle));
}

// An unreadable or missing creation time counts as the earliest moment.
function createdTime(record) {
  const time = Date.parse(textMember(record?.createdAt));
  return Number.isNaN(time) ? -Infinity : time;
}

function sizeOf(record) {
  return numberMember(record?.size) ?? 0;
}

const byNumber = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// The platform's default locale, not the UI language, decides name order.
let collator;
function byName(a, b) {
  collator ??= new Intl.Collator();
  return collator.compare(a, b);
}

// Each mode: the key a record sorts by, how keys compare, and the direction.
const ORDERS = {
  'date-desc': [createdTime, byNumber, -1],
  'date-asc': [createdTime, byNumber, 1],
  'name-asc': [recordName, byName, 1],
  'name-desc': [recordName, byName, -1],
  'size-desc': [sizeOf, byNumber, -1],
  'size-asc': [sizeOf, byNumber, 1],
};

// Keys are worked out once per record, not once per comparison: parsing a
// date inside the comparator costs a thousand-record sort several
// milliseconds. Array.prototype.sort is stable, so records that compare
// equal keep the order they arrived in: the store lists them by ascending id.
export function sortRecords(records, mode) {
  const [keyOf, compare, direction] = ORDERS[mode] ?? ORDERS[DEFAULT_SORT_MODE];
  return records
    .map((record) => ({ record, key: keyOf(record) }))
    .sort((a, b) => direction * compare(a.key, b.key))
    .map(({ record }) => record);
}

export function visibleRecords(records, term, mode) {
  return sortRecords(filterRecords(records, term), mode);
}

// Whether two reads of the store hold the same records, member for member
// and in the same order (a member that is an object is compared by its JSON
// text). Costs a few milliseconds for 10,000 records: far less than drawing
// them again.
export function sameRecordLists(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!sameRecord(a[i], b[i])) return false;
  return true;
}

function sameRecord(a, b) {
  if (a === b) return true;
  if (!isObject(a) || !isObject(b)) return Object.is(a, b);
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) {
    if (!Object.hasOwn(b, key)) return false;
    const x = a[key];
    const y = b[key];
    if (Object.is(x, y)) continue;
    if (!isObject(x) || !isObject(y) || JSON.stringify(x) !== JSON.stringify(y)) return false;
  }
  return true;
}

const isObject = (value) => typeof value === 'object' && value !== null;
