// Vaults made once by the independent reference sealer and kept as files
// (fixtures/frozen): whatever the format code becomes, today's engine must
// still read and open each of them byte for byte, on either AES-192 cipher.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { decryptVault } from './crypto.js';
import { forceAes192Backend } from './aes-gcm.js';
import { isAcceptableVault, serializeVaultBytes, toStoredRecord, vaultBlob } from './vault-format.js';
import { readVaultBytes } from './vault-reader.js';
import { Base64Text, PIECE_BYTES } from './base64-text.js';
import { FROZEN_VECTORS, VAULT_MEMBERS, frozenVaultBytes } from './fixtures/frozen-vaults.js';
import { referenceKey } from './fixtures/reference-vault.js';

const EXPECTED = FROZEN_VECTORS;

afterEach(() => forceAes192Backend(undefined));

function frozenVault({ file, sha256 }) {
  const bytes = frozenVaultBytes(file);
  assert.equal(createHash('sha256').update(bytes).digest('hex'), sha256, `${file} is the file made once`);
  return { bytes, doc: JSON.parse(new TextDecoder().decode(bytes)) };
}

test('there is one frozen vault per key length', () => {
  assert.deepEqual(
    EXPECTED.map((entry) => entry.members.keyLength),
    [128, 192, 256],
  );
});

test('each frozen vault reads as the document it was made as, and is written back to the same bytes', () => {
  for (const entry of EXPECTED) {
    const { bytes, doc } = frozenVault(entry);
    assert.deepEqual(Object.keys(doc), VAULT_MEMBERS, entry.file);
    for (const [member, value] of Object.entries(entry.members))
      assert.deepEqual(doc[member], value, `${entry.file} ${member}`);
    assert.equal(doc.size, new TextEncoder().encode(entry.plaintext).length, entry.file);
    assert.ok(isAcceptableVault(doc), `${entry.file} is accepted by the import`);
    assert.deepEqual(serializeVaultBytes(doc), bytes, `${entry.file} written again`);
    assert.equal(toStoredRecord(doc, '2030-01-01T00:00:00.000Z').displayName, entry.members.fileName, entry.file);
  }
});

test("today's engine opens each frozen vault to its plaintext, byte for byte", async () => {
  for (const backend of ['web-crypto', 'software']) {
    forceAes192Backend(backend);
    for (const entry of EXPECTED) {
      const label = `${entry.file}, ${backend} for 192`;
      const { doc } = frozenVault(entry);
      const opened = await decryptVault(doc, entry.password);
      assert.deepEqual(opened.fileBytes, new TextEncoder().encode(entry.plaintext), label);
      assert.equal(opened.type, entry.members.mimeType, label);
      await assert.rejects(
        decryptVault(doc, `${entry.password}x`),
        { name: 'VaultError', key: 'open.errorWrongPassword' },
        label,
      );
    }
  }
});

test('read piece by piece, each frozen vault is the same document, written back to the same bytes and opened', async () => {
  for (const entry of EXPECTED) {
    const { bytes, doc } = frozenVault(entry);
    for (const pieceBytes of [3, PIECE_BYTES]) {
      const read = readVaultBytes(bytes, { pieceBytes });
      assert.ok(read.ciphertext instanceof Base64Text, entry.file);
      assert.deepEqual({ ...read, ciphertext: read.ciphertext.toString() }, doc, entry.file);
      assert.deepEqual(new Uint8Array(await vaultBlob(read).arrayBuffer()), bytes, `${entry.file} written again`);
      const opened = await decryptVault(read, entry.password);
      assert.deepEqual(opened.fileBytes, new TextEncoder().encode(entry.plaintext), entry.file);
    }
  }
});

// docs/vault-format.md publishes these files as the format's test vectors:
// its member table and each vector's lines must say what the files hold.
test('docs/vault-format.md lists the members in the written order and each vector as the file holds it', () => {
  const doc = readFileSync(new URL('../docs/vault-format.md', import.meta.url), 'utf8');
  const table = doc.slice(doc.indexOf('## Members and their order'), doc.indexOf('## Encodings'));
  const listed = [...table.matchAll(/^\| \d+ \| `(\w+)` \|/gm)].map((match) => match[1]);
  assert.deepEqual(listed, VAULT_MEMBERS);

  for (const entry of EXPECTED) {
    const { doc: vault } = frozenVault(entry);
    const start = doc.indexOf(`### ${entry.file}`);
    assert.ok(start >= 0, `${entry.file} has a section`);
    const section = doc.slice(start, doc.indexOf('```\n\n', start));
    const salt = Buffer.from(vault.salt, 'base64');
    const sealed = Buffer.from(vault.ciphertext, 'base64');
    const lines = {
      sha256: entry.sha256,
      password: JSON.stringify(entry.password),
      utf8: Buffer.from(entry.password, 'utf8').toString('hex'),
      keyLength: String(vault.keyLength),
      salt: salt.toString('hex'),
      iv: Buffer.from(vault.iv, 'base64').toString('hex'),
      key: referenceKey(entry.password, salt, vault.keyLength).toString('hex'),
      tag: sealed.subarray(sealed.length - 16).toString('hex'),
      fileName: JSON.stringify(vault.fileName),
      mimeType: JSON.stringify(vault.mimeType),
      size: String(vault.size),
      plaintext: JSON.stringify(entry.plaintext),
    };
    for (const [name, value] of Object.entries(lines)) {
      assert.ok(section.includes(`\n${name.padEnd(10)} ${value}\n`), `${entry.file}: ${name} ${value}`);
    }
  }
});
