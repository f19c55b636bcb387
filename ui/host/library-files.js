// The library's own files in the desktop app: a kept vault whose ciphertext
// is beyond what the store keeps inline is a file of the profile that the
// host writes from a .vault on disk (the one just sealed, or just opened) and
// reads back itself to open or export it; the bytes never pass through the
// page. The page names such a file only by its vault's id. In a plain
// browser there is no host, and the store keeps every vault.
//
// This module imports only protocol.js.
import { ERROR_CODES, OPERATIONS } from './protocol.js';

// The ids the host takes for a file name (files::is_library_id): what the
// app's own ids are made of. A vault of any other id stays in the store.
const LIBRARY_ID = /^[0-9a-z-]{1,64}$/;

export const isLibraryId = (id) => typeof id === 'string' && LIBRARY_ID.test(id);

export class LibraryError extends Error {
  constructor(code, detail = '') {
    super(code);
    this.name = 'LibraryError';
    this.code = code;
    this.detail = detail;
  }
}

function host(scope) {
  const core = scope?.__VELMORA__?.core;
  return core && typeof core.invoke === 'function' ? core : null;
}

// Whether this page has a host that keeps library files.
export const hostKeepsLibraryFiles = (scope = globalThis) => host(scope) !== null;

async function call(operation, args, scope) {
  const bridge = host(scope);
  if (!bridge) throw new LibraryError('io', 'no host');
  try {
    return await bridge.invoke(operation, args);
  } catch (error) {
    throw new LibraryError(ERROR_CODES.includes(error?.code) ? error.code : 'io', error?.detail ?? '');
  }
}

// The named .vault behind `token` becomes the library file of `id`.
// Rejects with code "no-space" when the profile's disk cannot hold it.
export const keepLibraryFile = (token, id, scope = globalThis) => call(OPERATIONS.libraryKeep, { token, id }, scope);

// The record of `id` is written: the file is no longer one in the making.
export const libraryFileRecorded = (id, scope = globalThis) =>
  call(OPERATIONS.libraryKept, { id }, scope).catch(() => null);

// { token, size }: the file of `id` as a named file of this window, for the
// host's own open.
export const nameLibraryFile = (id, scope = globalThis) => call(OPERATIONS.libraryName, { id }, scope);

// Writes to `target` (a path this window's save dialog gave) `head`, the
// ciphertext's text from the file of `id`, then `tail`.
export const exportLibraryFile = (id, target, { head, tail }, scope = globalThis) =>
  call(OPERATIONS.libraryExport, { id, target, head, tail }, scope);

// Whether the profile's disk can hold `size` more bytes and keep its margin.
export async function libraryHasRoom(size, scope = globalThis) {
  const answer = await call(OPERATIONS.libraryRoom, { size: Math.max(0, Math.ceil(size)) }, scope);
  return answer?.room === true;
}

// Removes the files of `ids` (the records are gone); with `stale`, only files
// an earlier run wrote. Never rejects: a file left behind goes at a later start.
export function removeLibraryFiles(ids, { stale = false } = {}, scope = globalThis) {
  const chosen = ids.filter(isLibraryId);
  if (chosen.length === 0 || !host(scope)) return Promise.resolve(0);
  return call(OPERATIONS.libraryRemove, { ids: chosen, stale }, scope)
    .then((answer) => answer?.removed ?? 0)
    .catch(() => 0);
}

// Removes every library file but those whose record is being written now.
export function clearLibraryFiles(scope = globalThis) {
  if (!host(scope)) return Promise.resolve(0);
  return call(OPERATIONS.libraryClear, {}, scope)
    .then((answer) => answer?.removed ?? 0)
    .catch(() => 0);
}

// The ids of the library files an earlier run wrote.
export async function earlierLibraryFiles(scope = globalThis) {
  if (!host(scope)) return [];
  const answer = await call(OPERATIONS.libraryList, {}, scope).catch(() => null);
  return Array.isArray(answer?.ids) ? answer.ids.filter(isLibraryId) : [];
}
