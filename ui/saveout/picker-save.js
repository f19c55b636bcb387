// Large content out of a plain browser: Chromium's download of a Blob URL
// fails silently once the Blob store is pressed (measured: 600 MB alone, or
// 360 MB while the page holds a 256 MiB File, never arrive, and the page
// learns nothing), so there the user picks the file (File System Access) and
// the Blob is streamed into it: no second copy in the Blob store, and a write
// that fails rejects, so the page can say the file was not saved. Small
// content keeps the plain download, where it has always arrived.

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

// The Blob's bytes as a stream that notes in `failure.read` a read that
// failed: a Blob Chromium could not keep (see DESIGN.md) fails on reading.
function watchedStream(blob, failure) {
  const reader = blob.stream().getReader();
  return new ReadableStream({
    async pull(controller) {
      let next;
      try {
        next = await reader.read();
      } catch (error) {
        failure.read = error;
        throw error;
      }
      if (next.done) controller.close();
      else controller.enqueue(next.value);
    },
    cancel: (reason) => reader.cancel(reason),
  });
}

// Asks for a file with `name` proposed and streams `blob` into it.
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
  const failure = { read: null };
  try {
    await watchedStream(blob, failure).pipeTo(await handle.createWritable());
  } catch (error) {
    return failure.read ? { failed: 'read', error: failure.read } : { failed: 'write', error };
  }
  return { saved: handle.name || name };
}
