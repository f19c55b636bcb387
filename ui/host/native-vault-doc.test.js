import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { toPortableVault, toStoredRecord, vaultBlob } from '../../engine/vault-format.js';
import { readVaultBytes } from '../../engine/vault-reader.js';
import { readNamedVaultDoc } from './native-vault-doc.js';

const encoder = new TextEncoder();

// A stand-in for readNamedFile over `bytes`, noting each read.
function fileReader(bytes) {
  const reads = [];
  const read = async (token, part) => {
    reads.push(part === undefined ? [token] : [token, part]);
    if (part === undefined) return bytes.slice();
    const range = bytes.slice(part.offset, part.offset + part.length);
    return part.as === 'blob' ? new Blob([range]) : range;
  };
  return { read, reads };
}

// What the host answers for a compact document: the members in order and
// where the ciphertext's text lies.
function described(text) {
  const { ciphertext, ...members } = JSON.parse(text);
  const offset = encoder.encode(text.slice(0, text.indexOf('"ciphertext":"') + 14)).length;
  const at = Object.keys(JSON.parse(text)).indexOf('ciphertext');
  return { members, ciphertext: { offset, length: ciphertext.length, at } };
}

const exported = async (doc) =>
  new Uint8Array(await vaultBlob(toPortableVault(toStoredRecord(doc, '2026-01-01T00:00:00.000Z'))).arrayBuffer());

test('the stored document is the members and the read Blob in place: its export is the file, byte for byte', async () => {
  const frozen = ['aes-128', 'aes-192', 'aes-256'].map((name) =>
    readFileSync(new URL(`../../engine/fixtures/frozen/${name}.vault`, import.meta.url), 'utf8'),
  );
  const texts = [
    ...frozen,
    '{"id":"v","ciphertext":"QUJD","fileName":"Relazione è.pdf","size":3}',
    '{"ciphertext":"","id":"first","format":"velmora-web"}',
  ];
  for (const text of texts) {
    const bytes = encoder.encode(text);
    const answer = described(text);
    const { offset, length } = answer.ciphertext;
    // Pieces that divide the text, that do not, and one piece for all.
    for (const pieceBytes of [4, 7, 4096]) {
      const { read, reads } = fileReader(bytes);
      const doc = await readNamedVaultDoc('tok', answer, { read, pieceBytes });
      assert.deepEqual(Object.keys(doc), Object.keys(JSON.parse(text)), text);
      assert.ok(doc.ciphertext instanceof Blob, text);
      assert.equal(await doc.ciphertext.text(), JSON.parse(text).ciphertext, text);
      const expected = [];
      for (let at = 0; at < length || expected.length === 0; at += pieceBytes) {
        expected.push(['tok', { offset: offset + at, length: Math.min(pieceBytes, length - at), as: 'blob' }]);
      }
      assert.deepEqual(reads, expected, `${text} in pieces of ${pieceBytes}`);
      assert.deepEqual(await exported(doc), bytes, text);
    }
  }
});

test('without a usable place the file is read whole and parsed', async () => {
  const text = '{"id":"v","ciphertext":"QU\\u004AD","fileName":"f"}';
  const bytes = encoder.encode(text);
  const members = { id: 'v', fileName: 'f' };
  const places = [
    undefined,
    null,
    { offset: 24, length: 4 },
    { offset: -1, length: 4, at: 1 },
    { offset: 24, length: 4.5, at: 1 },
    { offset: '24', length: 4, at: 1 },
  ];
  for (const ciphertext of places) {
    const { read, reads } = fileReader(bytes);
    const doc = await readNamedVaultDoc('tok', { members, ciphertext }, { read });
    assert.deepEqual(reads, [['tok']], JSON.stringify(ciphertext));
    assert.deepEqual(JSON.stringify(doc), JSON.stringify(readVaultBytes(bytes)));
  }
  const { read, reads } = fileReader(bytes);
  await readNamedVaultDoc('tok', undefined, { read });
  assert.deepEqual(reads, [['tok']]);
});
