import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serializeVaultBytes, vaultFileContent } from './vault-bytes.js';

const base = {
  version: 1, format: 'velmora-web', algorithm: 'AES-GCM', keyLength: 256,
  id: '3f0e5c1a-9b7d-4c2e-8f10-1234567890ab', fileName: 'report.pdf', mimeType: 'application/pdf',
  size: 3, createdAt: '2026-06-10T09:30:20.250Z', expiresAt: null, maxOpens: 0, openCount: 0,
  salt: 'AAAAAAAAAAAAAAAAAAAAAA==', iv: 'AAAAAAAAAAAAAAAA', ciphertext: 'q83vEjRWeJq83vEjRWeJq83v',
};

test('the bytes are exactly the UTF-8 of the compact JSON text', () => {
  const cases = [
    ['ASCII', base],
    ['accented name', { ...base, fileName: 'Relazione finale è.pdf' }],
    ['astral characters', { ...base, fileName: '😀 foto 🗂️.png', mimeType: 'image/png' }],
    ['a lone surrogate is escaped by JSON', { ...base, fileName: 'a\uD800b' }],
    ['characters that JSON escapes', { ...base, fileName: 'quote " back \\ tab \t nl \n' }],
    ['non-ASCII where Base64 should be', { ...base, ciphertext: 'àèìòù' }],
    ['members it does not know', { ...base, extra: { note: 'ü' } }],
    ['empty ciphertext', { ...base, ciphertext: '' }],
  ];
  for (const [name, doc] of cases) {
    const expected = new TextEncoder().encode(JSON.stringify(doc));
    assert.deepEqual(serializeVaultBytes(doc), expected, name);
  }
});

test('the content carries the JSON media type', () => {
  const content = vaultFileContent(base);
  assert.equal(content.type, 'application/json');
  assert.equal(new TextDecoder().decode(content.bytes), JSON.stringify(base));
});
