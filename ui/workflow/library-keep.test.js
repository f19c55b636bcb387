import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keptAsLibraryFile,
  keepWithLibraryFile,
  recordLibraryFile,
  sealedLibraryCopy,
  NoRoomError,
  libraryCopyRequest,
} from './library-keep.js';
import { INLINE_CIPHERTEXT_CHARS, libraryFileOf } from '../../store/vault-record-parts.js';

// A page scope whose host answers the library's operations from `answers`
// (operation -> function of the arguments) and records every call.
function hostScope(answers = {}) {
  const calls = [];
  const scope = {
    __VELMORA__: {
      core: {
        invoke: async (operation, args) => {
          calls.push([operation, args]);
          const answer = answers[operation];
          return answer ? answer(args) : null;
        },
      },
    },
  };
  return { scope, calls, operations: () => calls.map(([operation]) => operation) };
}

const ID = '1b4e28ba-2fa1-11d2-883f-0016d3cca427';
const described = (length, id = ID) => ({
  members: { version: 1, id, fileName: 'a.bin', openCount: 0 },
  ciphertext: { offset: 100, length, at: 2 },
});

test('only a large ciphertext of a vault whose id names a file is kept as a library file, and only in the host', () => {
  const { scope } = hostScope();
  const cases = [
    ['beyond the inline size', described(INLINE_CIPHERTEXT_CHARS + 1), scope, true],
    ['at the inline size', described(INLINE_CIPHERTEXT_CHARS), scope, false],
    ['an id that names no file', described(INLINE_CIPHERTEXT_CHARS + 1, '../x'), scope, false],
    ['an escaped text (no place)', { members: { id: ID } }, scope, false],
    ['a plain browser', described(INLINE_CIPHERTEXT_CHARS + 1), {}, false],
  ];
  for (const [what, vault, where, kept] of cases) assert.equal(keptAsLibraryFile(vault, where), kept, what);
  assert.deepEqual(libraryCopyRequest(scope), { libraryAbove: INLINE_CIPHERTEXT_CHARS });
  assert.deepEqual(libraryCopyRequest({}), {});
});

test('a kept library file gets a record holding its reference in the ciphertext place, then is confirmed', async () => {
  const host = hostScope({ 'library.keep': () => ({ size: 5 }) });
  let written;
  const stored = await keepWithLibraryFile(
    {
      token: 'tok',
      described: described(100_000),
      size: 5,
      write: async (doc) => {
        written = doc;
        return doc;
      },
    },
    host.scope,
  );
  assert.deepEqual(Object.keys(written), ['version', 'id', 'ciphertext', 'fileName', 'openCount']);
  assert.equal(libraryFileOf(written), ID);
  assert.equal(stored, written);
  assert.deepEqual(host.calls, [
    ['library.keep', { token: 'tok', id: ID }],
    ['library.kept', { id: ID }],
  ]);
});

test('a record that fails to be written, or that another window kept inline, leaves no file behind', async () => {
  const failing = hostScope({ 'library.remove': () => ({ removed: 1 }) });
  await assert.rejects(
    recordLibraryFile(
      {
        described: described(100_000),
        write: async () => {
          throw new DOMException('aborted', 'AbortError');
        },
      },
      failing.scope,
    ),
    /aborted/,
  );
  assert.deepEqual(failing.operations(), ['library.remove', 'library.kept']);
  assert.deepEqual(failing.calls[0][1], { ids: [ID], stale: false });

  const beaten = hostScope();
  const inline = { id: ID, ciphertext: 'QUJD', openCount: 1 };
  assert.equal(
    await recordLibraryFile({ described: described(100_000), write: async () => inline }, beaten.scope),
    inline,
  );
  assert.deepEqual(beaten.operations(), ['library.kept', 'library.remove']);
});

test("the disk's refusal is worded with its figures; other failures pass as they are", async () => {
  const full = hostScope({
    'library.keep': () => {
      throw Object.assign(new Error('no-space'), {
        code: 'no-space',
        detail: JSON.stringify({ available: 300 * 1024 * 1024, margin: 256 * 1024 * 1024 }),
      });
    },
  });
  const keep = (scope) =>
    keepWithLibraryFile(
      { token: 'tok', described: described(100_000), size: 96 * 1024 * 1024, write: async (d) => d },
      scope,
    );
  const refusal = await keep(full.scope).catch((error) => error);
  assert.ok(refusal instanceof NoRoomError);
  assert.match(refusal.message, /300\.00 MB/);
  assert.match(refusal.message, /96\.00 MB/);
  assert.match(refusal.message, /256\.00 MB/);
  assert.deepEqual(full.operations(), ['library.keep'], 'no record, nothing to remove');

  const broken = hostScope({
    'library.keep': () => {
      throw Object.assign(new Error('io'), { code: 'io' });
    },
  });
  const failure = await keep(broken.scope).catch((error) => error);
  assert.equal(failure.code, 'io');
  assert.ok(!(failure instanceof NoRoomError));
});

test("the seal's own copy is taken only for the vault it sealed", () => {
  const sealed = (library, id = ID) => ({ members: { id }, size: 10, library });
  assert.equal(sealedLibraryCopy(sealed({ id: ID, kept: true })), true);
  assert.ok(sealedLibraryCopy(sealed({ id: ID, refused: 'no-space', available: 1, margin: 2 })) instanceof NoRoomError);
  assert.equal(sealedLibraryCopy(sealed({ id: ID, refused: 'io' })), null);
  assert.equal(sealedLibraryCopy(sealed({ id: 'other', kept: true })), null);
  assert.equal(sealedLibraryCopy(sealed(undefined)), null);
});
