import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scratchOutput } from './scratch-writer.js';

// A scope whose origin private file system fails the step `failing`
// ("folder", "handle", "write", "file") as Firefox words every such failure,
// or writes short at `shortAt` bytes; it keeps what was written.
function fakeScope({ failing = null, shortAt = Infinity } = {}) {
  const unknown = () => new DOMException('Unknown failure', 'UnknownError');
  const kept = [];
  let closed = 0;
  class FileSystemFileHandle {
    async createSyncAccessHandle() {
      if (failing === 'handle') throw unknown();
      return {
        truncate: () => kept.splice(0),
        write(part, { at }) {
          if (failing === 'write') throw unknown();
          const room = Math.max(0, Math.min(part.byteLength, shortAt - at));
          kept.push(part.subarray(0, room));
          return room;
        },
        close: () => (closed += 1),
      };
    }
    async getFile() {
      if (failing === 'file') throw unknown();
      return new File(kept, 'scratch');
    }
  }
  const directory = {
    async getDirectoryHandle() {
      if (failing === 'folder') throw unknown();
      return directory;
    },
    getFileHandle: async () => new FileSystemFileHandle(),
  };
  const scope = { FileSystemFileHandle, navigator: { storage: { getDirectory: async () => directory } } };
  return { scope, kept, closed: () => closed };
}

const place = { folder: 'page', name: 'job.bin' };

async function run(scope, parts) {
  const writer = await scratchOutput(place, 1, scope)(3);
  for (const part of parts) writer.write(part);
  return writer.finish('application/octet-stream');
}

test('the scratch file takes a job output and gives it back typed', async () => {
  const { scope } = fakeScope();
  const file = await run(scope, [new Uint8Array([1, 2]), new Uint8Array([3])]);
  assert.deepEqual([...new Uint8Array(await file.arrayBuffer())], [1, 2, 3]);
  assert.equal(file.type, 'application/octet-stream');
  assert.equal(await scratchOutput(place, 10, scope)(3), null, 'a small output stays in memory');
});

// Whatever step of the scratch file fails, the job fails as a lack of room
// (the page tells a full disk in the user's words), never with Firefox's
// English "Unknown failure".
test('a scratch file Firefox could not make or write is a lack of room, not its words', async () => {
  for (const failing of ['folder', 'handle', 'write', 'file']) {
    const { scope, closed } = fakeScope({ failing });
    await assert.rejects(run(scope, [new Uint8Array(4)]), (error) => {
      assert.equal(error.name, 'QuotaExceededError', failing);
      return true;
    });
    if (failing === 'write') assert.equal(closed(), 1, 'the handle is let go');
  }
  const { scope } = fakeScope({ shortAt: 2 });
  await assert.rejects(run(scope, [new Uint8Array(4)]), { name: 'QuotaExceededError' });
});
