// Large content out of a plain browser. Chromium keeps the page's Blobs in
// memory up to a bound (about 500 MiB here); the parts of a Blob made beyond
// it cannot be read, and a download of such a Blob never arrives while the
// page learns nothing (see docs/platform-notes.md). So for large content the user picks
// the file (File System Access) and the Blob is written into it: a Blob that
// cannot be read and a write that fails both reject, and the page says the
// file was not saved. Small content keeps the plain download.

// At and above this size a browser with a save picker uses it. Far below the
// measured failures, so no size the download loses is left to it.
export const PICKER_MIN_BYTES = 32 * 1024 * 1024;

// The content's size in bytes without copying it (see contentBlob).
export function contentSize(content) {
  if (content instanceof Blob) return content.size;
  if (ArrayBuffer.isView(content) || content instanceof ArrayBuffer) return content.byteLength;
  if (ArrayBuffer.isView(content?.bytes)) return content.bytes.byteLength;
  return 0;
}

// 'picker' or 'download': how a plain browser saves `size` bytes.
export function browserSaveRoute(size, hasPicker) {
  return hasPicker && size >= PICKER_MIN_BYTES ? 'picker' : 'download';
}

// The writes go in slices of the Blob itself: the browser copies each from
// its Blob store into the file, no byte passes through the page (twice as
// fast here as piping the Blob's stream, whose small chunks are each a write).
export const WRITE_SLICE_BYTES = 16 * 1024 * 1024;

// The error reading `blob` raises, or null when it reads: tells a Blob that
// Chromium could not keep (see docs/platform-notes.md) from a write that failed.
async function readError(blob) {
  try {
    await blob.arrayBuffer();
    return null;
  } catch (error) {
    return error;
  }
}

// Asks for a file with `name` proposed and writes `blob` into it.
// Resolves with { saved: the file's name }, { dismissed: true } when the user
// closed the picker, or { failed: 'picker' | 'read' | 'write', error } (never
// raises). The writable writes beside the file and moves into place on close;
// a failed read or write aborts it, so the file is left as it was.
export async function saveThroughPicker(blob, name, showSaveFilePicker) {
  let handle;
  try {
    handle = await showSaveFilePicker({ suggestedName: name, startIn: 'downloads' });
  } catch (error) {
    if (error?.name === 'AbortError') return { dismissed: true };
    return { failed: 'picker', error };
  }
  let writer;
  try {
    writer = (await handle.createWritable()).getWriter();
  } catch (error) {
    return { failed: 'write', error };
  }
  for (let start = 0; start < blob.size; start += WRITE_SLICE_BYTES) {
    const slice = blob.slice(start, start + WRITE_SLICE_BYTES);
    try {
      await writer.write(slice);
    } catch (error) {
      await writer.abort(error).catch(() => {});
      const unreadable = await readError(slice);
      return unreadable ? { failed: 'read', error: unreadable } : { failed: 'write', error };
    }
  }
  try {
    await writer.close();
  } catch (error) {
    return { failed: 'write', error };
  }
  return { saved: handle.name || name };
}
