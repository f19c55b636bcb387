// In the worker: a job's output written into its scratch file (see
// scratch-place.js) through a synchronous access handle, and handed to the
// page as the file's own disk-backed File. Chromium keeps the page's Blobs in
// memory only, up to about 500 MiB together, and a Blob made past that bound
// cannot be read (see docs/platform-notes.md); a file of the origin private file system is
// read from the disk and does not count.
import { scratchFileHandle } from './scratch-place.js';

export function syncAccessAvailable(scope = globalThis) {
  return (
    typeof scope.FileSystemFileHandle?.prototype?.createSyncAccessHandle === 'function' &&
    typeof scope.navigator?.storage?.getDirectory === 'function'
  );
}

// Firefox words every failed request of the origin private file system (a
// full disk among them) as an UnknownError, "Unknown failure"; for the
// scratch file that is a lack of room, told as a full disk is.
function asNoRoom(error) {
  if (error?.name !== 'UnknownError') return error;
  return new DOMException('The scratch file could not be made or written.', 'QuotaExceededError');
}

// The `output` of a job (engine/vault-jobs.js) for the scratch file at
// `place`, for outputs of `minBytes` or more; undefined (outputs stay in
// memory) without a place or without synchronous access handles.
// `output.wrote` tells whether the file was written.
export function scratchOutput(place, minBytes, scope = globalThis) {
  if (!place || !syncAccessAvailable(scope)) return undefined;
  const output = async (bytes) => {
    if (bytes < minBytes) return null;
    let handle;
    let access;
    try {
      handle = await scratchFileHandle(place, true, scope.navigator.storage);
      access = await handle.createSyncAccessHandle();
      output.wrote = true;
      access.truncate(0);
    } catch (error) {
      access?.close();
      throw asNoRoom(error);
    }
    let at = 0;
    return {
      write(part) {
        try {
          const written = access.write(part, { at });
          // A short write is a full disk or quota that did not throw.
          if (written !== part.byteLength) throw new DOMException('The disk is full.', 'QuotaExceededError');
          at += written;
        } catch (error) {
          access.close();
          throw asNoRoom(error);
        }
      },
      async finish(type) {
        try {
          access.close();
          const file = await handle.getFile();
          return file.slice(0, file.size, type);
        } catch (error) {
          throw asNoRoom(error);
        }
      },
    };
  };
  output.wrote = false;
  return output;
}
