import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createSaveName,
  exportSaveName,
  fallbackVaultId,
  isAcceptableVault,
  newVaultId,
  serializeVault,
  serializeVaultByteParts,
  writeVaultByteParts,
  serializeVaultBytes,
  serializeVaultParts,
  toPortableVault,
  toStoredRecord,
  vaultBlob,
  vaultFileContent,
  VAULT_FORMAT,
} from './vault-format.js';
import { Base64Text } from './base64-text.js';
import { bytesToBase64 } from './base64.js';
import { patternBytes } from './fixtures/base64-cases.js';

const sampleDoc = () => ({
  version: 1,
  format: VAULT_FORMAT,
  algorithm: 'AES-GCM',
  keyLength: 256,
  id: '3b0f5c1e-6a2d-4c7e-9f10-2a3b4c5d6e7f',
  fileName: 'Relazione è.pdf',
  mimeType: 'application/pdf',
  size: 3,
  createdAt: '2024-05-01T10:00:00.000Z',
  expiresAt: null,
  maxOpens: 3,
  openCount: 0,
  salt: 'AAAAAAAAAAAAAAAAAAAAAA==',
  iv: 'AAAAAAAAAAAAAAAA',
  ciphertext: 'AAAAAAAAAAAAAAAAAAAAAAAAAAAA',
});

test('serialisation is compact JSON with non-ASCII characters written as themselves', () => {
  const doc = {
    format: VAULT_FORMAT,
    fileName: 'Relazione è "1".pdf',
    size: 3,
    expiresAt: null,
    nested: { a: [1, 2] },
  };
  assert.equal(
    serializeVault(doc),
    '{"format":"velmora-web","fileName":"Relazione è \\"1\\".pdf","size":3,"expiresAt":null,"nested":{"a":[1,2]}}',
  );
});

test('long strings are escaped in pieces with the same result as JSON.stringify', () => {
  const tricky = `AB"\\\n\u0001é\u{1F600}\u{1F600}\uD800x\uDC00${'\u2028'}`;
  const docs = [
    {},
    { a: undefined, b: () => 1 },
    { ...sampleDoc(), ciphertext: tricky.repeat(7), extra: [undefined, { x: tricky }], when: new Date(0) },
    { 2: 'two', 1: 'one', z: tricky },
    { lone: '\uD83D' },
  ];
  for (const doc of docs) {
    for (const pieceChars of [1, 2, 3, 5, 16, 1 << 20]) {
      assert.equal(
        serializeVaultParts(doc, pieceChars).join(''),
        JSON.stringify(doc),
        `${pieceChars}: ${JSON.stringify(doc)}`,
      );
    }
  }
  const parts = serializeVaultParts({ ciphertext: 'A'.repeat(10), size: 1 }, 4);
  assert.ok(
    parts.every((part) => part.length <= 4 + '{"ciphertext":'.length),
    'no piece holds the whole string',
  );
});

test('the vault blob is the UTF-8 JSON text typed application/json', async () => {
  const doc = sampleDoc();
  const blob = vaultBlob(doc);
  assert.equal(blob.type, 'application/json');
  const bytes = new Uint8Array(await blob.arrayBuffer());
  assert.deepEqual(bytes, new TextEncoder().encode(serializeVault(doc)));
  assert.notEqual(bytes[0], 0xef, 'no byte-order mark');
});

test('the create save name is the file name unchanged plus .vault', () => {
  const cases = [
    ['report.pdf', 'report.pdf.vault'],
    ['Relazione finale è.pdf', 'Relazione finale è.pdf.vault'],
    ['a/b:c*?.txt', 'a/b:c*?.txt.vault'],
    ['  spaced  ', '  spaced  .vault'],
    ['', 'vault.vault'],
    [undefined, 'vault.vault'],
  ];
  for (const [fileName, expected] of cases) {
    assert.equal(createSaveName({ fileName }), expected, JSON.stringify(fileName));
  }
});

test('the export name takes display name, then file name, then "vault", with unsafe runs as one "-"', () => {
  const cases = [
    [{ displayName: 'Relazione finale è.pdf', fileName: 'x.pdf' }, 'Relazione-finale-.pdf.vault'],
    [{ displayName: 'èèè', fileName: 'x.pdf' }, '-.vault'],
    [{ displayName: '', fileName: 'report.pdf' }, 'report.pdf.vault'],
    [{ fileName: 'my report (1).pdf' }, 'my-report-1-.pdf.vault'],
    [{ displayName: 'a_b.c-d', fileName: 'x' }, 'a_b.c-d.vault'],
    [{ displayName: '../../etc/passwd' }, '..-..-etc-passwd.vault'],
    [{ displayName: 'emoji 😀 name' }, 'emoji-name.vault'],
    [{ displayName: '', fileName: '' }, 'vault.vault'],
    [{}, 'vault.vault'],
  ];
  for (const [record, expected] of cases) {
    assert.equal(exportSaveName(record), expected, JSON.stringify(record));
  }
});

test('the portable vault drops the app-only members, keeps the rest in place and leaves the record alone', () => {
  const record = {
    ...sampleDoc(),
    openCount: 2,
    extra: { kept: true },
    displayName: 'Renamed',
    savedAt: '2024-05-01T10:00:01.000Z',
    lastOpenedAt: '2024-05-02T10:00:00.000Z',
  };
  const before = structuredClone(record);
  const portable = toPortableVault(record);
  assert.deepEqual(record, before);
  assert.deepEqual(Object.keys(portable), [...Object.keys(sampleDoc()), 'extra']);
  assert.equal(portable.openCount, 2);
  assert.equal(portable.fileName, 'Relazione è.pdf');
  assert.deepEqual(portable.extra, { kept: true });
});

test('the acceptance rule of the import', () => {
  const doc = sampleDoc();
  const cases = [
    ['a complete document', doc, true],
    ['a document without salt', { ...doc, salt: undefined }, true],
    ['an impossible keyLength', { ...doc, keyLength: 100 }, true],
    ['unknown members', { ...doc, comment: 'x' }, true],
    ['null', null, false],
    ['an array', [doc], false],
    ['a string', JSON.stringify(doc), false],
    ['a number', 1, false],
    ['another format', { ...doc, format: 'other' }, false],
    ['no format', { ...doc, format: undefined }, false],
    ['an empty id', { ...doc, id: '' }, false],
    ['no id', { ...doc, id: undefined }, false],
    ['a numeric id', { ...doc, id: 7 }, false],
    ['no ciphertext', { ...doc, ciphertext: undefined }, false],
    ['an empty ciphertext', { ...doc, ciphertext: '' }, false],
  ];
  for (const [label, value, expected] of cases) {
    const parsed = value === undefined ? value : JSON.parse(JSON.stringify(value));
    assert.equal(isAcceptableVault(parsed), expected, label);
  }
});

test('a stored record keeps the document in order and adds display name and saving time after it', () => {
  const doc = { ...sampleDoc(), extra: 1 };
  const record = toStoredRecord(doc, '2024-05-03T00:00:00.000Z');
  assert.deepEqual(Object.keys(record), [...Object.keys(doc), 'displayName', 'savedAt']);
  assert.equal(record.displayName, doc.fileName);
  assert.equal(record.savedAt, '2024-05-03T00:00:00.000Z');

  // A document that carries app-only members (a record exported raw, or one
  // counted just before) gets a fresh display name and saving time; an open
  // already counted keeps its time, after the other two.
  const counted = {
    ...doc,
    displayName: 'Old',
    savedAt: 'old',
    lastOpenedAt: '2024-05-02T00:00:00.000Z',
    openCount: 1,
  };
  const again = toStoredRecord(counted, '2024-05-03T00:00:00.000Z');
  assert.deepEqual(Object.keys(again).slice(-3), ['displayName', 'savedAt', 'lastOpenedAt']);
  assert.equal(again.displayName, doc.fileName);
  assert.equal(again.lastOpenedAt, '2024-05-02T00:00:00.000Z');
  assert.equal(again.openCount, 1);
});

test('vault ids: a lowercase version-4 UUID, or time-hyphen-base36 without a generator', () => {
  const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
  const a = newVaultId();
  assert.match(a, uuid);
  assert.notEqual(newVaultId(), a);

  assert.equal(
    fallbackVaultId(1714557600000, () => 0.5),
    '1714557600000-i',
  );
  assert.match(fallbackVaultId(1714557600000), /^1714557600000-[0-9a-z]+$/);
  // A random draw of exactly 0 has no fraction digits; another draw is taken.
  const draws = [0, 0.25];
  assert.equal(
    fallbackVaultId(5, () => draws.shift()),
    '5-9',
  );
});

const bytesBase = {
  version: 1,
  format: 'velmora-web',
  algorithm: 'AES-GCM',
  keyLength: 256,
  id: '3f0e5c1a-9b7d-4c2e-8f10-1234567890ab',
  fileName: 'report.pdf',
  mimeType: 'application/pdf',
  size: 3,
  createdAt: '2026-06-10T09:30:20.250Z',
  expiresAt: null,
  maxOpens: 0,
  openCount: 0,
  salt: 'AAAAAAAAAAAAAAAAAAAAAA==',
  iv: 'AAAAAAAAAAAAAAAA',
  ciphertext: 'q83vEjRWeJq83vEjRWeJq83v',
};

test('the bytes are exactly the UTF-8 of the compact JSON text', () => {
  const cases = [
    ['ASCII', bytesBase],
    ['accented name', { ...bytesBase, fileName: 'Relazione finale è.pdf' }],
    ['astral characters', { ...bytesBase, fileName: '😀 foto 🗂️.png', mimeType: 'image/png' }],
    ['a lone surrogate is escaped by JSON', { ...bytesBase, fileName: 'a\uD800b' }],
    ['characters that JSON escapes', { ...bytesBase, fileName: 'quote " back \\ tab \t nl \n' }],
    ['non-ASCII where Base64 should be', { ...bytesBase, ciphertext: 'àèìòù' }],
    ['members it does not know', { ...bytesBase, extra: { note: 'ü' } }],
    ['empty ciphertext', { ...bytesBase, ciphertext: '' }],
  ];
  for (const [name, doc] of cases) {
    const expected = new TextEncoder().encode(JSON.stringify(doc));
    assert.deepEqual(serializeVaultBytes(doc), expected, name);
  }
});

test('the content carries the JSON media type', () => {
  const content = vaultFileContent(bytesBase);
  assert.equal(content.type, 'application/json');
  assert.equal(new TextDecoder().decode(content.bytes), JSON.stringify(bytesBase));
});

test('byte parts join to the UTF-8 text, with the Base64 member in large parts and its place known', async () => {
  for (const length of [0, 1, 2, 3, 29, 30, 31, 100]) {
    const bytes = patternBytes(length);
    const doc = { ...sampleDoc(), ciphertext: Base64Text.fromBytes(bytes), tail: 'é' };
    const text = JSON.stringify({ ...doc, ciphertext: bytesToBase64(bytes) });
    for (const partBytes of [3, 30, 3 << 20]) {
      const label = `${length} bytes, parts of ${partBytes}`;
      const { parts, ranges, size } = serializeVaultByteParts(doc, { partBytes });
      const joined = Buffer.concat(parts.map((part) => Buffer.from(part)));
      assert.equal(joined.toString('utf8'), text, label);
      assert.equal(size, joined.length, label);
      const [start, end] = ranges.ciphertext;
      assert.equal(joined.subarray(start, end).toString('latin1'), bytesToBase64(bytes), label);
      // One part before the text, one after, the text in parts of partBytes.
      assert.equal(parts.length, 2 + Math.ceil(length / partBytes), label);
      const asBlobs = serializeVaultByteParts(doc, { partBytes, blobParts: true });
      assert.ok(asBlobs.parts.every((part) => part instanceof Blob));
      assert.deepEqual(asBlobs.ranges, ranges, label);
      assert.equal(await new Blob(asBlobs.parts).text(), text, label);
    }
  }
});

test('writeVaultByteParts hands a writer the very bytes of serializeVaultByteParts, the frozen vaults included', async () => {
  const frozen = new URL('./fixtures/frozen/', import.meta.url);
  const { readFileSync } = await import('node:fs');
  const { readVaultBytes } = await import('./vault-reader.js');
  const entries = JSON.parse(readFileSync(new URL('expected.json', frozen), 'utf8'));
  const made = { version: 1, id: 'é', ciphertext: Base64Text.fromBytes(new Uint8Array(100).fill(7)), tail: 'x' };
  const docs = [
    made,
    ...entries.map((entry) => readVaultBytes(new Uint8Array(readFileSync(new URL(entry.file, frozen))))),
  ];
  for (const [i, doc] of docs.entries()) {
    for (const partBytes of [3, 12, 30]) {
      const expected = serializeVaultByteParts(doc, { partBytes });
      const written = [];
      // The Base64 comes in one reused array: a writer keeps a copy.
      const { ranges, size } = writeVaultByteParts(doc, (part) => written.push(Uint8Array.from(part)), { partBytes });
      assert.deepEqual(Buffer.concat(written), Buffer.concat(expected.parts), `doc ${i}, parts of ${partBytes}`);
      assert.deepEqual({ ranges, size }, { ranges: expected.ranges, size: expected.size });
      if (i > 0) assert.deepEqual(Buffer.concat(written), readFileSync(new URL(entries[i - 1].file, frozen)));
    }
  }
});
