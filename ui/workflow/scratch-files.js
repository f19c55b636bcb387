// The page's side of the scratch files its jobs' workers write (see
// scratch-writer.js): where each job may write, which output lives in which
// file, and their removal. A scratch file lives as long as its output is on
// offer: it goes when its job is cancelled or fails, when the next job of its
// view replaces the output, and, for files of pages that are gone, at the
// next start. A file being read (a save in progress) is removed only once
// that read has ended: a File whose file is gone no longer reads.
//
// Every page owns one folder, held by a Web Lock under its name for as long
// as the page lives (the browser lets go of it when the page goes, however it
// ends); a folder whose lock nobody holds belongs to no live page. Only in a
// plain browser: inside the host the page keeps its outputs as before.
import { findHostBridge } from '../host/bridge.js';
import { PICKER_MIN_BYTES } from '../saveout/picker-save.js';
import { SCRATCH_FOLDER, pageFolderHandle } from './scratch-place.js';

// Outputs below this stay in memory: writing them costs ~5 times a Blob's
// copy (measured in Chromium: 8 MiB, 32 ms against 3 ms) and they are far
// below the bound; it is also where a plain browser stops downloading and
// saves through the picker, whose write the page can wait for.
export const SCRATCH_MIN_BYTES = PICKER_MIN_BYTES;

const LOCK_PREFIX = 'velmora-scratch ';
const REMOVE_TRIES = 100;
const REMOVE_RETRY_MS = 20;

let claimed = null;
let jobCount = 0;
const places = new WeakMap(); // output Blob -> its place
const reads = new Map(); // place's name -> Set of pending reads

export function scratchAvailable(scope = globalThis) {
  return (
    !findHostBridge(scope) &&
    typeof scope.navigator?.storage?.getDirectory === 'function' &&
    typeof scope.navigator?.locks?.request === 'function' &&
    typeof scope.navigator?.locks?.query === 'function' &&
    typeof scope.crypto?.randomUUID === 'function'
  );
}

// The page's folder: its lock is held before the folder is made, so no
// other page's start takes it for a leftover.
async function claimFolder() {
  const folder = crypto.randomUUID();
  await new Promise((held) => {
    navigator.locks.request(LOCK_PREFIX + folder, () => {
      held();
      return new Promise(() => {});
    });
  });
  return folder;
}

// Where the next job may write its output: { folder, name }, or null where
// outputs stay in memory.
export async function nextScratchPlace() {
  if (!scratchAvailable()) return null;
  claimed ??= claimFolder().catch(() => null);
  const folder = await claimed;
  if (!folder) return null;
  jobCount += 1;
  return { folder, name: `job-${jobCount}` };
}

const placeKey = ({ folder, name }) => `${folder}/${name}`;

// Removes the scratch file at `place` (never raises). Right after its worker
// ended, the file may still be held by its access handle for a moment.
export async function removeScratch(place) {
  for (let attempt = 0; attempt < REMOVE_TRIES; attempt++) {
    try {
      await (await pageFolderHandle(place)).removeEntry(place.name);
      return;
    } catch (error) {
      if (error?.name === 'NotFoundError' || typeof error?.name !== 'string') return;
      if (error.name !== 'NoModificationAllowedError' && error.name !== 'InvalidModificationError') return;
      await new Promise((wait) => setTimeout(wait, REMOVE_RETRY_MS));
    }
  }
}

// `output` (a job's result Blob) lives in the scratch file at `place`.
export function markScratch(output, place) {
  places.set(output, place);
}

export const isScratch = (blob) => places.has(blob);

// Past this a part of a scratch file is not copied for the store (see
// storableCopy): the copy lives in memory, under Chromium's bound on Blobs.
export const STORE_COPY_MAX_BYTES = 256 * 1024 * 1024;
const COPY_PIECE_BYTES = 16 * 1024 * 1024;

// What the store may keep of `part`, a part of the job output `output`. A
// private window's IndexedDB keeps a reference to a stored file where a
// profile on disk copies it, and a scratch file goes once its output is
// replaced: so a part of a scratch file is copied into memory first, in
// pieces. Null past STORE_COPY_MAX_BYTES: the store does not keep it, and
// the output stays on offer to save.
export async function storableCopy(part, output) {
  if (!isScratch(output)) return part;
  if (part.size > STORE_COPY_MAX_BYTES) return null;
  const pieces = [];
  for (let start = 0; start < part.size; start += COPY_PIECE_BYTES) {
    pieces.push(new Blob([await part.slice(start, start + COPY_PIECE_BYTES).arrayBuffer()]));
  }
  return new Blob(pieces, { type: part.type });
}

// Keeps the scratch file of `blob` (if it has one) until `reading` settles;
// gives back `reading`.
export function keepWhileReading(blob, reading) {
  const place = places.get(blob);
  if (!place) return reading;
  const key = placeKey(place);
  const pending = reads.get(key) ?? new Set();
  reads.set(key, pending);
  const read = Promise.resolve(reading).finally(() => pending.delete(read));
  read.catch(() => {});
  pending.add(read);
  return reading;
}

// The output `blob` is no longer on offer: its scratch file goes once no
// read of it is pending. Nothing for a Blob kept in memory.
export async function releaseScratch(blob) {
  const place = blob ? places.get(blob) : undefined;
  if (!place) return;
  places.delete(blob);
  const key = placeKey(place);
  while (reads.get(key)?.size) await Promise.allSettled([...reads.get(key)]);
  reads.delete(key);
  await removeScratch(place);
}

// Removes the folders of pages that are gone (their lock is free): what a
// closed or crashed page left.
export async function clearScratchLeftovers() {
  if (!scratchAvailable()) return;
  try {
    const root = await navigator.storage.getDirectory();
    let scratch;
    try {
      scratch = await root.getDirectoryHandle(SCRATCH_FOLDER);
    } catch {
      return;
    }
    const { held = [] } = await navigator.locks.query();
    const live = new Set(held.map((lock) => lock.name));
    for await (const name of scratch.keys()) {
      if (!live.has(LOCK_PREFIX + name)) await scratch.removeEntry(name, { recursive: true }).catch(() => {});
    }
  } catch {
    // Nothing to clear where the file system refuses: the next start tries again.
  }
}
