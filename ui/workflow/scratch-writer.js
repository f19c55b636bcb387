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

// The `output` of a job (engine/vault-jobs.js) for the scratch file at
// `place`, for outputs of `minBytes` or more; undefined (outputs stay in
// memory) without a place or without synchronous access handles.
// `output.wrote` tells whether the file was written.
export function scratchOutput(place, minBytes, scope = globalThis) {
  if (!place || !syncAccessAvailable(scope)) return undefined;
  const output = async (bytes) => {
    if (bytes < minBytes) return null;
    const handle = await scratchFileHandle(place, true, scope.navigator.storage);
    const access = await handle.createSyncAccessHandle();
    output.wrote = true;
    access.truncate(0);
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
          throw error;
        }
      },
      async finish(type) {
        access.close();
        const file = await handle.getFile();
        return file.slice(0, file.size, type);
      },
    };
  };
  output.wrote = false;
  return output;
}
