// Keeping a .vault the host wrote or read in the desktop app's library: a
// ciphertext beyond what the store keeps inline becomes a file of the
// library (the host copies the .vault itself, disk to disk), and the record
// holds a reference to it; a smaller one, or a vault whose id names no file,
// is kept by the store as before. Whether there is room is asked of the disk
// that holds the profile, never of the browser's quota estimate.
import { t } from '../i18n/i18n.js';
import { formatBytes } from '../i18n/format.js';
import {
  INLINE_CIPHERTEXT_CHARS,
  joinRecord,
  libraryFileOf,
  libraryFileReference,
} from '../../store/vault-record-parts.js';
import {
  hostKeepsLibraryFiles,
  isLibraryId,
  keepLibraryFile,
  libraryFileRecorded,
  libraryHasRoom,
  LibraryError,
  removeLibraryFiles,
  earlierLibraryFiles,
} from '../host/library-files.js';
import { dbLibraryFilesHeld } from '../../store/vault-store.js';
import { storeHasRoom } from './store-full.js';

// What the host is asked for a seal kept in the library: a copy of the .vault
// as it is written, when its ciphertext is beyond the inline size.
export const libraryCopyRequest = (scope = globalThis) =>
  hostKeepsLibraryFiles(scope) ? { libraryAbove: INLINE_CIPHERTEXT_CHARS } : {};

const isCount = (value) => Number.isSafeInteger(value) && value >= 0;

// Whether the vault the host `described` ({ members, ciphertext: { offset,
// length, at } }) is kept as a library file.
export function keptAsLibraryFile(described, scope = globalThis) {
  const { members, ciphertext: place } = described ?? {};
  return (
    hostKeepsLibraryFiles(scope) &&
    isLibraryId(members?.id) &&
    isCount(place?.length) &&
    isCount(place?.at) &&
    place.length > INLINE_CIPHERTEXT_CHARS
  );
}

// The refusal of a disk without room, worded with its figures (the host's
// detail: { available, margin }) where it gave them.
export class NoRoomError extends Error {
  constructor(needed, detail) {
    let figures;
    try {
      figures = JSON.parse(detail || '{}') ?? {};
    } catch {
      figures = {};
    }
    super(
      t('store.noRoomOnDisk', {
        free: formatBytes(figures.available ?? 0),
        needed: formatBytes(needed),
        margin: formatBytes(figures.margin ?? 0),
      }),
    );
    this.name = 'NoRoomError';
  }
}

// Whether the store may take a vault of `size` bytes kept inline: in the
// host the profile's disk is asked; in a plain browser its estimate.
export async function roomForInline(size, scope = globalThis) {
  if (!hostKeepsLibraryFiles(scope)) return storeHasRoom(size);
  return libraryHasRoom(size, scope).catch(() => true);
}

// Keeps the .vault behind `token` as the library file of its vault, then
// writes its record (recordLibraryFile). Rejects with NoRoomError when the
// disk cannot hold it.
export async function keepWithLibraryFile({ token, described, size, write }, scope = globalThis) {
  try {
    await keepLibraryFile(token, described.members.id, scope);
  } catch (error) {
    if (error instanceof LibraryError && error.code === 'no-space') throw new NoRoomError(size, error.detail);
    throw error;
  }
  return recordLibraryFile({ described, write }, scope);
}

// Writes the record of a vault whose library file the host has just written,
// with `write(document)` (the document: the members with the file's
// reference in the ciphertext's place), which resolves with the record as
// stored. A failed write leaves no file behind.
export async function recordLibraryFile({ described, write }, scope = globalThis) {
  const { members, ciphertext: place } = described;
  const id = members.id;
  let stored;
  try {
    stored = await write(joinRecord(members, { at: place.at, ciphertext: libraryFileReference(id) }));
  } catch (error) {
    await removeLibraryFiles([id], {}, scope);
    throw error;
  } finally {
    await libraryFileRecorded(id, scope);
  }
  // Another window kept the vault first, inline: this copy is nobody's.
  if (libraryFileOf(stored) !== id) await removeLibraryFiles([id], {}, scope);
  return stored;
}

// The seal's own library copy (vault.seal's `library`): true when it wrote
// the file, a NoRoomError when the disk had no room for it, null otherwise.
export function sealedLibraryCopy(sealed) {
  const copy = sealed?.library;
  if (!copy || copy.id !== sealed.members?.id) return null;
  if (copy.kept === true) return true;
  if (copy.refused === 'no-space') return new NoRoomError(sealed.size, JSON.stringify(copy));
  return null;
}

// Removes the library files an earlier run wrote whose record never got
// written (a crash between the file and the record) or was removed while
// the file could not be. Files this run wrote are never taken: another
// window of the profile may be writing their record now. Resolves how many went.
export async function removeOrphanLibraryFiles(scope = globalThis) {
  const ids = await earlierLibraryFiles(scope);
  if (ids.length === 0) return 0;
  const held = await dbLibraryFilesHeld(ids);
  const orphans = ids.filter((id) => !held.has(id));
  return removeLibraryFiles(orphans, { stale: true }, scope);
}
