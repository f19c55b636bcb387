import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ciphertextBlob,
  errorFromMessage,
  HEAD_BYTES,
  errorToMessage,
  openVaultJob,
  readFileBytes,
  readVaultFileJob,
  sealFileJob,
} from './vault-jobs.js';
import { maxSealedBytes, VaultError } from './crypto.js';
import { setMessageSource } from './messages.js';
import { referenceOpen } from './fixtures/reference-vault.js';
import { patternBytes } from './fixtures/base64-cases.js';

const PASSWORD = 'job password';

// Every report of a stage: done never falls, never passes the total, and the
// last one is the total.
function checkReports(reports) {
  const byStage = new Map();
  for (const report of reports) byStage.set(report[0], [...(byStage.get(report[0]) ?? []), report]);
  for (const [stage, list] of byStage) {
    for (let i = 1; i < list.length; i++) assert.ok(list[i][1] >= list[i - 1][1], `${stage} goes forward`);
    assert.ok(
      list.every(([, done, total]) => done <= total),
      stage,
    );
    assert.equal(list.at(-1)[1], list.at(-1)[2], `${stage} ends at its total`);
  }
  return [...byStage.keys()];
}

test('a file is read whole in pieces, reporting bytes done, at sizes around the piece', async () => {
  // A file whose stream has no byte reader is read slice by slice.
  const withoutByteStream = (blob) => ({
    size: blob.size,
    slice: (start, end) => blob.slice(start, end),
    stream: () => new ReadableStream(),
  });
  for (const size of [0, 1, 9, 10, 11, 35]) {
    for (const file of [new Blob([patternBytes(size)]), withoutByteStream(new Blob([patternBytes(size)]))]) {
      const reports = [];
      const read = await readFileBytes(file, (...r) => reports.push(r), 10);
      assert.deepEqual(read, patternBytes(size), `${size} bytes`);
      assert.deepEqual(checkReports(reports), ['reading']);
      if (size > 0) assert.ok(reports.length >= 1 + Math.ceil(size / 10), `${size} bytes: a report per piece`);
    }
  }
});

test('a sealing job gives the .vault as the whole-string form would, and the read and open jobs give the file back', async () => {
  const bytes = patternBytes(70001);
  const reports = [];
  const file = new File([bytes], 'job.bin', { type: 'application/x-job' });
  const { doc, vault } = await sealFileJob(file, PASSWORD, { keyLength: 128 }, (...r) => reports.push(r));
  assert.deepEqual(checkReports(reports), ['reading', 'sealing', 'encoding']);
  assert.ok(doc.ciphertext instanceof Blob);
  const text = await vault.text();
  const parsed = JSON.parse(text);
  assert.equal(JSON.stringify(parsed), text, 'compact JSON');
  assert.equal(parsed.ciphertext, await doc.ciphertext.text());
  assert.deepEqual(new Uint8Array(referenceOpen(parsed, PASSWORD)), bytes);

  const vaultFile = new File([text], 'job.bin.vault');
  const read = await readVaultFileJob(vaultFile);
  const openReports = [];
  const opened = await openVaultJob(read, PASSWORD, undefined, (...r) => openReports.push(r));
  assert.deepEqual(checkReports(openReports), ['decoding', 'opening']);
  assert.deepEqual(new Uint8Array(await opened.blob.arrayBuffer()), bytes);
  assert.equal(opened.blob.type, 'application/x-job');
  assert.equal(opened.type, 'application/x-job');
  assert.equal(opened.size, bytes.length);
  assert.deepEqual(opened.head, bytes.subarray(0, HEAD_BYTES));
  // The ciphertext for the store is the file's own text.
  assert.equal(await (await ciphertextBlob(read.ciphertext, undefined, vaultFile)).text(), parsed.ciphertext);
  assert.equal(await (await ciphertextBlob(read.ciphertext)).text(), parsed.ciphertext);
  // The rules are read from the document given, the ciphertext from the file.
  const withoutText = { ...read, ciphertext: null };
  const again = await openVaultJob(withoutText, PASSWORD, read.ciphertext);
  assert.deepEqual(new Uint8Array(await again.blob.arrayBuffer()), bytes);
  await assert.rejects(openVaultJob({ ...withoutText, maxOpens: 1, openCount: 1 }, PASSWORD, read.ciphertext), {
    key: 'error.maxOpens',
  });
});

test('errors cross to the page with a refusal worded there, anything else by name and text', () => {
  setMessageSource({ t: (key) => `page:${key}`, formatDate: String });
  try {
    const refusal = errorFromMessage(structuredClone(errorToMessage(new VaultError('error.expired'))));
    assert.ok(refusal instanceof VaultError);
    assert.equal(refusal.key, 'error.expired');
    assert.equal(refusal.message, 'page:error.expired');
    const other = errorFromMessage(structuredClone(errorToMessage(new SyntaxError('Unexpected token'))));
    assert.equal(other.name, 'SyntaxError');
    assert.equal(other.message, 'Unexpected token');
  } finally {
    setMessageSource();
  }
});

// A file past this page's bound is refused before a byte of it is read:
// reading gigabytes only to refuse them took minutes.
test('a seal or a vault read past the page bound is refused before the file is read', async () => {
  const unread = (size) => ({
    size,
    name: 'large.bin',
    type: '',
    stream: () => assert.fail('read'),
    slice: () => assert.fail('read'),
    arrayBuffer: () => assert.fail('read'),
  });
  const tooLarge = (error) => error instanceof VaultError && error.key === 'error.tooLarge';
  await assert.rejects(sealFileJob(unread(maxSealedBytes() - 15), 'pw', {}), tooLarge);
  await assert.rejects(readVaultFileJob(unread(3 * 1024 ** 3)), tooLarge);
});
