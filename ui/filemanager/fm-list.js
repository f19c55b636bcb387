// Filtering and ordering of stored vault records for the File manager grid.
// Pure functions over plain records; the grid shows whatever these return.

export const DEFAULT_SORT_MODE = 'date-desc';
export const SORT_MODES = ['date-desc', 'date-asc', 'name-asc', 'name-desc', 'size-desc', 'size-asc'];

// The name a record shows, searches and sorts by.
export function recordName(record) {
  return record?.displayName || record?.fileName || '';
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
  const time = Date.parse(record?.createdAt);
  return Number.isNaN(time) ? -Infinity : time;
}

function sizeOf(record) {
  const size = Number(record?.size);
  return Number.isFinite(size) ? size : 0;
}

const byNumber = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// The platform's default locale, not the UI language, decides name order.
let collator;
function compareNames(a, b) {
  collator ??= new Intl.Collator();
  return collator.compare(recordName(a), recordName(b));
}

const COMPARATORS = {
  'date-desc': (a, b) => byNumber(createdTime(b), createdTime(a)),
  'date-asc': (a, b) => byNumber(createdTime(a), createdTime(b)),
  'name-asc': (a, b) => compareNames(a, b),
  'name-desc': (a, b) => compareNames(b, a),
  'size-desc': (a, b) => byNumber(sizeOf(b), sizeOf(a)),
  'size-asc': (a, b) => byNumber(sizeOf(a), sizeOf(b)),
};

// Array.prototype.sort is stable, so records that compare equal keep the order
// they arrived in: the store lists them by ascending id.
export function sortRecords(records, mode) {
  const compare = COMPARATORS[mode] ?? COMPARATORS[DEFAULT_SORT_MODE];
  return records.slice().sort(compare);
}

export function visibleRecords(records, term, mode) {
  return sortRecords(filterRecords(records, term), mode);
}
