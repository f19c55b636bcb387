import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordName, filterRecords, sortRecords, visibleRecords, sameRecordLists, SORT_MODES } from './fm-list.js';

// Store order: ascending id.
const RECORDS = [
  {
    id: 'a1',
    fileName: 'report.pdf',
    displayName: 'Quarterly Report',
    size: 300,
    createdAt: '2026-03-01T10:00:00.000Z',
  },
  { id: 'b2', fileName: 'photo.png', size: 1200, createdAt: '2026-03-02T10:00:00.000Z' },
  { id: 'c3', fileName: 'notes one.txt', displayName: '', size: 300, createdAt: '2026-03-01T10:00:00.000Z' },
  { id: 'd4', fileName: 'Zeta.bin', createdAt: '2026-02-01T00:00:00.000Z' },
  { id: 'e5', fileName: '', displayName: '', size: 50, createdAt: '2026-04-01T00:00:00.000Z' },
];
const ids = (list) => list.map((r) => r.id);

test('a record is named by displayName, else fileName, else empty', () => {
  const cases = [
    [{ displayName: 'Shown', fileName: 'f.txt' }, 'Shown'],
    [{ displayName: '', fileName: 'f.txt' }, 'f.txt'],
    [{ fileName: 'f.txt' }, 'f.txt'],
    [{}, ''],
  ];
  for (const [record, name] of cases) assert.equal(recordName(record), name);
});

test('search is a lower-cased substring match on the name, not trimmed', () => {
  const cases = [
    ['', ['a1', 'b2', 'c3', 'd4', 'e5']],
    ['REPORT', ['a1']], // upper-case fragment of a mixed-case name
    ['report.pdf', []], // fileName is not searched when a displayName exists
    [' ', ['a1', 'c3']], // a single blank matches names that hold a blank
    [' report', ['a1']],
    ['report ', []], // no trimming
    ['.', ['b2', 'c3', 'd4']],
    ['zeta', ['d4']],
    ['nothing', []],
  ];
  for (const [term, expected] of cases) {
    assert.deepEqual(ids(filterRecords(RECORDS, term)), expected, `term ${JSON.stringify(term)}`);
  }
});

test('search folds non-ASCII letters the same way in any language', () => {
  const list = [
    { id: '1', fileName: 'ÉTÉ.txt' },
    { id: '2', fileName: 'Ελληνικά.pdf' },
  ];
  assert.deepEqual(ids(filterRecords(list, 'été')), ['1']);
  assert.deepEqual(ids(filterRecords(list, 'ΕΛΛ')), ['2']);
});

test('each sort mode orders and keeps ties in store order', () => {
  const cases = [
    // a1 and c3 share createdAt: a1 (smaller id) first in both date orders.
    ['date-desc', ['e5', 'b2', 'a1', 'c3', 'd4']],
    ['date-asc', ['d4', 'a1', 'c3', 'b2', 'e5']],
    ['name-asc', ['e5', 'c3', 'b2', 'a1', 'd4']],
    ['name-desc', ['d4', 'a1', 'b2', 'c3', 'e5']],
    // a1 and c3 share size 300; d4 has no size and counts as 0.
    ['size-desc', ['b2', 'a1', 'c3', 'e5', 'd4']],
    ['size-asc', ['d4', 'e5', 'a1', 'c3', 'b2']],
  ];
  assert.deepEqual(
    cases.map(([mode]) => mode),
    SORT_MODES,
  );
  for (const [mode, expected] of cases) {
    assert.deepEqual(ids(sortRecords(RECORDS, mode)), expected, mode);
  }
});

test('equal names keep store order under both name orders', () => {
  const list = [
    { id: '1', fileName: 'same' },
    { id: '2', fileName: 'other' },
    { id: '3', displayName: 'same', fileName: 'x' },
  ];
  assert.deepEqual(ids(sortRecords(list, 'name-asc')), ['2', '1', '3']);
  assert.deepEqual(ids(sortRecords(list, 'name-desc')), ['1', '3', '2']);
});

test('unreadable creation times sort as the earliest and do not disturb the rest', () => {
  const list = [
    { id: '1', createdAt: 'not a date' },
    { id: '2', createdAt: '2026-01-01T00:00:00.000Z' },
    { id: '3' },
    { id: '4', createdAt: '2025-01-01T00:00:00.000Z' },
  ];
  assert.deepEqual(ids(sortRecords(list, 'date-desc')), ['2', '4', '1', '3']);
  assert.deepEqual(ids(sortRecords(list, 'date-asc')), ['1', '3', '4', '2']);
});

test('an unknown mode falls back to newest first; inputs are never reordered in place', () => {
  const copy = RECORDS.slice();
  assert.deepEqual(ids(sortRecords(RECORDS, 'bogus')), ids(sortRecords(RECORDS, 'date-desc')));
  visibleRecords(RECORDS, 'e', 'name-desc');
  assert.deepEqual(RECORDS, copy);
});

test('two reads are the same list only when every record matches member for member, in order', () => {
  const base = [
    { id: 'a', fileName: 'a.txt', size: 1, tags: { x: [1, 2] } },
    { id: 'b', fileName: 'b.txt', size: 2, expiresAt: null },
  ];
  const copy = () => structuredClone(base);
  const changed = (change) => {
    const list = copy();
    change(list);
    return list;
  };
  const cases = [
    ['a fresh copy', copy(), true],
    ['a nested member equal by value', changed((l) => (l[0].tags = { x: [1, 2] })), true],
    ['a renamed record', changed((l) => (l[1].displayName = 'B')), false],
    ['a member gone', changed((l) => delete l[1].expiresAt), false],
    [
      'a member replaced by another of the same count',
      changed((l) => (l[1] = { id: 'b', fileName: 'b.txt', size: 2, x: null })),
      false,
    ],
    ['a number that became a string', changed((l) => (l[0].size = '1')), false],
    ['null against undefined', changed((l) => (l[1].expiresAt = undefined)), false],
    ['a nested change', changed((l) => l[0].tags.x.push(3)), false],
    ['a record fewer', copy().slice(1), false],
    ['the same records in another order', copy().reverse(), false],
    ['a record that is not an object', changed((l) => (l[0] = 'a')), false],
  ];
  for (const [what, other, same] of cases) assert.equal(sameRecordLists(base, other), same, what);
  assert.equal(sameRecordLists([null, 3], [null, 3]), true, 'values that are not objects compare as values');
});
