import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_SEAL_BYTES, MAX_VAULT_TEXT_BYTES, checkSealSize, checkVaultFileSize } from './size-limits.js';

test('the .vault of the largest sealable file fits in the largest readable text', () => {
  const base64Length = (bytes) => 4 * Math.ceil(bytes / 3);
  // Every member at its longest: a 255-character name of characters JSON
  // writes as six-character escapes, a long media type, a fallback id.
  const doc = {
    version: 1,
    format: 'velmora-web',
    algorithm: 'AES-GCM',
    keyLength: 256,
    id: `${Date.now()}-${'z'.repeat(40)}`,
    fileName: '\u0001'.repeat(255),
    mimeType: 'x'.repeat(255),
    size: MAX_SEAL_BYTES,
    createdAt: '2026-06-10T09:30:20.250Z',
    expiresAt: '2026-06-11T09:30:20.250Z',
    maxOpens: 10,
    openCount: 0,
    salt: 'A'.repeat(24),
    iv: 'A'.repeat(16),
    ciphertext: '',
  };
  const textLength = JSON.stringify(doc).length + base64Length(MAX_SEAL_BYTES + 16);
  assert.ok(textLength <= MAX_VAULT_TEXT_BYTES, `${textLength} > ${MAX_VAULT_TEXT_BYTES}`);
});

test('files at the limits pass, one byte more is refused in the UI language', () => {
  const cases = [
    [checkSealSize, MAX_SEAL_BYTES, 'it', null],
    [checkSealSize, MAX_SEAL_BYTES + 1, 'it', 'Il file è troppo grande per essere cifrato: il massimo è 1535.00 MB.'],
    [checkSealSize, MAX_SEAL_BYTES + 1, 'en', 'The file is too large to be encrypted: the maximum is 1535.00 MB.'],
    [checkVaultFileSize, MAX_VAULT_TEXT_BYTES, 'en', null],
    [
      checkVaultFileSize,
      MAX_VAULT_TEXT_BYTES + 1,
      'en',
      'The .vault file is too large to be opened: the maximum is 2048.00 MB.',
    ],
    [
      checkVaultFileSize,
      3 * 2 ** 30,
      'fr',
      'Il file .vault è troppo grande per essere aperto: il massimo è 2048.00 MB.',
    ],
  ];
  for (const [check, size, lang, message] of cases) {
    const run = () => check({ size }, lang);
    if (message === null) assert.doesNotThrow(run);
    else assert.throws(run, { message });
  }
});
