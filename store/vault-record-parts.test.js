import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  splitRecord,
  joinRecord,
  storedPart,
  fileSlice,
  holdsStoredPart,
  cardOf,
  withSmallCiphertextInline,
  INLINE_CIPHERTEXT_CHARS,
} from './vault-record-parts.js';

const sealed = {
  version: 1,
  format: 'velmora-web',
  id: 'v1',
  fileName: 'a.txt',
  salt: 'c2FsdA==',
  iv: 'aXY=',
  ciphertext: 'Y2lwaGVy',
  displayName: 'a.txt',
  savedAt: '2026-03-01T10:00:00.000Z',
};

// Records as foreign files and older versions left them: the ciphertext
// anywhere in the member order, of any type, or absent.
const RECORDS = [
  ['a sealed record', sealed],
  ['ciphertext first', { ciphertext: 'AA==', id: 'x', fileName: 'f' }],
  ['ciphertext last', { id: 'x', fileName: 'f', ciphertext: 'AA==' }],
  ['ciphertext alone beside the id', { id: 'x', ciphertext: '' }],
  ['ciphertext an object', { id: 'x', ciphertext: { toString: 0 }, size: 3 }],
  ['ciphertext null', { id: 'x', ciphertext: null }],
  ['ciphertext a number', { id: 7, ciphertext: 12345 }],
  ['integer-like member names', { 2: 'two', id: 'x', ciphertext: 'AA==', 1: 'one', tail: true }],
  ['a member named __proto__', JSON.parse('{"id":"x","__proto__":{"a":1},"ciphertext":"AA==","z":0}')],
  ['a large ciphertext', { id: 'big', ciphertext: 'QUJD'.repeat(1 << 18), size: 786432 }],
];

test('a record split and joined again is the same record, member order included', () => {
  for (const [label, record] of RECORDS) {
    const { meta, apart } = splitRecord(record);
    assert.equal(Object.hasOwn(meta, 'ciphertext'), false, label);
    assert.equal(apart.ciphertext, record.ciphertext, label);
    const joined = joinRecord(structuredClone(meta), structuredClone(apart));
    assert.deepEqual(Object.keys(joined), Object.keys(record), label);
    assert.equal(JSON.stringify(joined), JSON.stringify(record), label);
    assert.deepEqual(joined, record, label);
  }
});

test('the descriptive part keeps every other member, in order, and leaves the record unchanged', () => {
  const copy = structuredClone(sealed);
  const { meta, apart } = splitRecord(sealed);
  assert.deepEqual(Object.keys(meta), ['version', 'format', 'id', 'fileName', 'salt', 'iv', 'displayName', 'savedAt']);
  assert.deepEqual(apart, { at: 6, ciphertext: 'Y2lwaGVy' });
  assert.deepEqual(sealed, copy);
});

test('values without a ciphertext member, or that are no plain object, stay whole', () => {
  const cases = [
    { id: 'x', fileName: 'no ciphertext' },
    Object.assign([1, 2], { id: 'arr' }),
    new Date(0),
    'text',
    null,
  ];
  for (const value of cases) {
    const { meta, apart } = splitRecord(value);
    assert.equal(meta, value);
    assert.equal(apart, null);
    assert.equal(joinRecord(meta, null), value);
  }
});

test('members added to the descriptive part later keep the ciphertext in its place', () => {
  const { meta, apart } = splitRecord({ id: 'x', ciphertext: 'AA==', openCount: 0 });
  const counted = { ...meta, openCount: 1, lastOpenedAt: '2026-03-02T00:00:00.000Z' };
  assert.deepEqual(Object.keys(joinRecord(counted, apart)), ['id', 'ciphertext', 'openCount', 'lastOpenedAt']);
});

test('a place the descriptive part no longer reaches, or an unreadable one, puts the ciphertext last', () => {
  const meta = { id: 'x', a: 1 };
  for (const at of [9, -3, 1.5, 'first', undefined]) {
    assert.deepEqual(Object.keys(joinRecord(meta, { at, ciphertext: 'AA==' })).at(-1), at === -3 ? 'a' : 'ciphertext');
  }
});

test('a large ciphertext is kept as a Blob of its escaped text, a small one inline, the export unchanged', async () => {
  const { vaultBlob } = await import('../engine/vault-format.js');
  const large = (text) => text.repeat(Math.ceil((INLINE_CIPHERTEXT_CHARS + 1) / text.length));
  const cases = [
    ['Base64', large('Y2lwaGVy'), 'blob'],
    ['text JSON escapes', large('a"b\\c\n\u2028é\u0001'), 'blob'],
    ['a lone surrogate', large('x\ud800y'), 'blob'],
    ['small Base64', 'Y2lwaGVy', 'inline'],
    ['empty', '', 'inline'],
    ['small with escapes', 'a"b\\c\n\u2028é\u0001', 'inline'],
    ['at the bound', 'A'.repeat(INLINE_CIPHERTEXT_CHARS), 'inline'],
  ];
  for (const [label, ciphertext, kind] of cases) {
    const record = { ...sealed, ciphertext };
    const { meta, apart } = splitRecord(record);
    const kept = storedPart(apart);
    assert.equal(kept.at, apart.at, label);
    if (kind === 'blob') {
      assert.ok(kept.ciphertext instanceof Blob, label);
      assert.equal(JSON.parse(`"${await kept.ciphertext.text()}"`), ciphertext, label);
    } else {
      assert.equal(kept.ciphertext, ciphertext, label);
    }
    const exported = await vaultBlob(joinRecord(meta, kept)).text();
    assert.equal(exported, JSON.stringify(record), label);
  }
  // Values only a damaged record holds, and a Blob already kept, stay as given.
  for (const value of [null, 12345, { toString: 0 }]) {
    assert.equal(storedPart({ at: 0, ciphertext: value }).ciphertext, value);
  }
  const blob = new Blob(['QUJD']);
  assert.equal(storedPart({ at: 3, ciphertext: blob }).ciphertext, blob);
  assert.equal(storedPart(null), null);
});

test('a small ciphertext handed as the Blob of its text is read inline before it is kept', async () => {
  const record = { id: 'v', iv: 'AAAA', ciphertext: new Blob(['QUJD']), tail: 1 };
  const inline = await withSmallCiphertextInline(record);
  assert.deepEqual(inline, { id: 'v', iv: 'AAAA', ciphertext: 'QUJD', tail: 1 });
  assert.deepEqual(Object.keys(inline), ['id', 'iv', 'ciphertext', 'tail']);
  const escaped = await withSmallCiphertextInline({ id: 'v', ciphertext: new Blob(['a\\"b\\u00e9']) });
  assert.equal(escaped.ciphertext, 'a"b\u00e9');
  const big = { id: 'v', ciphertext: new Blob(['A'.repeat(INLINE_CIPHERTEXT_CHARS + 1)]) };
  assert.equal(await withSmallCiphertextInline(big), big, 'a large one stays a Blob');
  const plain = { id: 'v', ciphertext: 'QUJD' };
  assert.equal(await withSmallCiphertextInline(plain), plain);
});

test('a slice of a file is kept as the file and its range, and read back as that slice', async () => {
  const file = new Blob(['{"iv":"AAAA","ciphertext":"QUJD","tail":1}']);
  const start = '{"iv":"AAAA","ciphertext":"'.length;
  const record = { id: 'v1', iv: 'AAAA', ciphertext: fileSlice(file, start, start + 4), tail: 1 };
  const { meta, apart } = splitRecord(record);
  const kept = storedPart(apart);
  assert.equal(kept.ciphertext, file, 'the whole file is kept');
  assert.deepEqual([kept.start, kept.end, kept.at], [start, start + 4, 2]);

  const joined = joinRecord(meta, kept);
  assert.deepEqual(Object.keys(joined), ['id', 'iv', 'ciphertext', 'tail']);
  assert.equal(await joined.ciphertext.text(), 'QUJD');
  // Written back unchanged, it is the part already kept; a slice elsewhere is not.
  assert.equal(holdsStoredPart(splitRecord(joined).apart, kept), true);
  const moved = { ...joined, ciphertext: fileSlice(file, start, start + 3) };
  assert.equal(holdsStoredPart(splitRecord(moved).apart, kept), false);
  assert.equal(holdsStoredPart({ at: 2, ciphertext: new Blob(['QUJD']) }, kept), false);
  // A range that makes no sense leaves the kept value as it is.
  assert.equal(joinRecord(meta, { ...kept, start: -1 }).ciphertext, file);
});

// A card keeps what the File manager shows, searches and sorts by, exactly
// as stored (a damaged member stays damaged, an absent one absent), and
// nothing else; the listing draws from cards alone.
test('a card holds the shown members as stored, in their order, and nothing else', () => {
  const cases = [
    [
      'a sealed record',
      { ...sealed, size: 5, createdAt: '2026-03-01T10:00:00.000Z', maxOpens: 3, openCount: 1, keyLength: 128 },
      {
        id: 'v1',
        fileName: 'a.txt',
        displayName: 'a.txt',
        size: 5,
        createdAt: '2026-03-01T10:00:00.000Z',
        maxOpens: 3,
        openCount: 1,
        keyLength: 128,
      },
    ],
    ['no key length: absent, not made up', { id: 'x', fileName: 'f', ciphertext: 'AA==' }, { id: 'x', fileName: 'f' }],
    [
      'members of the wrong type kept as they are',
      { id: 7, displayName: 42, size: '3', expiresAt: {}, salt: 'AA==' },
      { id: 7, displayName: 42, size: '3', expiresAt: {} },
    ],
    ['a member named __proto__ is not taken', JSON.parse('{"id":"x","__proto__":{"a":1}}'), { id: 'x' }],
  ];
  for (const [label, record, expected] of cases) {
    const card = cardOf(splitRecord(record).meta);
    assert.deepEqual(card, expected, label);
    assert.deepEqual(Object.keys(card), Object.keys(expected), `${label}: order`);
  }
  const notPlain = ['x', 3];
  assert.equal(cardOf(notPlain), notPlain, 'a value that is not a plain object is its own card');
});
