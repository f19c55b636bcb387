import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PICKER_MIN_BYTES,
  WRITE_SLICE_BYTES,
  browserSaveRoute,
  contentSize,
  saveThroughPicker,
} from './picker-save.js';

test('the picker takes large content where the browser has one; the rest keeps the download', () => {
  const cases = [
    ['small, picker present', 1024, true, 'download'],
    ['one byte under the bound', PICKER_MIN_BYTES - 1, true, 'download'],
    ['at the bound', PICKER_MIN_BYTES, true, 'picker'],
    ['a 341 MiB vault', 341 << 20, true, 'picker'],
    ['large, no picker (another browser)', 341 << 20, false, 'download'],
    ['empty', 0, true, 'download'],
  ];
  for (const [name, size, hasPicker, route] of cases) assert.equal(browserSaveRoute(size, hasPicker), route, name);
});

test('the size is read from every form of content without making a Blob', () => {
  const bytes = new Uint8Array(7);
  const cases = [
    ['Blob', new Blob(['abc']), 3],
    ['bytes', bytes, 7],
    ['ArrayBuffer', new ArrayBuffer(5), 5],
    ['bytes with a type', { bytes, type: 'text/plain' }, 7],
    ['a view on part of a buffer', new Uint8Array(new ArrayBuffer(10), 2, 4), 4],
    ['nothing', undefined, 0],
  ];
  for (const [name, content, size] of cases) assert.equal(contentSize(content), size, name);
});

// A file handle over memory: `chunks` receives what the writable wrote;
// `failAt` makes the nth write reject.
function memoryHandle({ name = 'chosen.vault', failAt = Infinity } = {}) {
  const file = { chunks: [], closed: false };
  let writes = 0;
  const handle = {
    name,
    createWritable: async () =>
      new WritableStream({
        async write(chunk) {
          writes += 1;
          if (chunk.broken) throw new DOMException('could not read', 'NotReadableError');
          if (writes >= failAt) throw new DOMException('no space left', 'QuotaExceededError');
          file.chunks.push(new Uint8Array(await chunk.arrayBuffer()));
        },
        close() {
          file.closed = true;
        },
      }),
  };
  return { handle, file };
}

test('a picked file receives the whole Blob, slice by slice, and is closed', async () => {
  const { handle, file } = memoryHandle({ name: 'renamed by the user.vault' });
  const asked = [];
  const pattern = new Uint8Array(2 * WRITE_SLICE_BYTES + 5).map((_, i) => i % 251);
  const blob = new Blob([pattern]);
  const result = await saveThroughPicker(blob, 'big.vault', async (options) => {
    asked.push(options);
    return handle;
  });
  assert.deepEqual(result, { saved: 'renamed by the user.vault' });
  assert.deepEqual(asked, [{ suggestedName: 'big.vault', startIn: 'downloads' }]);
  assert.equal(file.closed, true);
  assert.deepEqual(
    file.chunks.map((c) => c.length),
    [WRITE_SLICE_BYTES, WRITE_SLICE_BYTES, 5],
  );
  assert.ok(Buffer.concat(file.chunks).equals(pattern));
});

// A Blob as Chromium hands out one it could not keep: its first slice reads,
// the second does not, and writing it into a file fails.
function brokenBlob() {
  const size = 2 * WRITE_SLICE_BYTES;
  const slice = (start) =>
    start === 0
      ? new Blob([new Uint8Array(WRITE_SLICE_BYTES)])
      : { size: WRITE_SLICE_BYTES, broken: true, arrayBuffer: () => Promise.reject(new TypeError('network error')) };
  return { size, slice };
}

test('a dismissed picker, a refused picker, an unreadable Blob and a failed write each say so', async () => {
  const refusal = new DOMException('Must be handling a user gesture to show a file picker.', 'SecurityError');
  const cases = [
    [
      'dismissed',
      () => Promise.reject(new DOMException('The user aborted a request.', 'AbortError')),
      { dismissed: true },
    ],
    ['refused', () => Promise.reject(refusal), { failed: 'picker', error: refusal }],
  ];
  for (const [name, picker, expected] of cases)
    assert.deepEqual(await saveThroughPicker(new Blob(['x']), 'a.bin', picker), expected, name);

  const { handle, file } = memoryHandle({ failAt: 1 });
  const result = await saveThroughPicker(new Blob(['payload']), 'a.bin', async () => handle);
  assert.equal(result.failed, 'write');
  assert.equal(result.error.name, 'QuotaExceededError');
  assert.equal(file.closed, false, 'a failed write is never committed');

  const broken = memoryHandle();
  const unread = await saveThroughPicker(brokenBlob(), 'a.bin', async () => broken.handle);
  assert.equal(unread.failed, 'read');
  assert.equal(unread.error.message, 'network error');
  assert.equal(broken.file.closed, false, 'a file whose content could not be read is never committed');
});
