// The browser's save picker for tests: Playwright cannot answer a real one, so
// an init script gives the page a showSaveFilePicker that hands back a real
// file handle in the origin private file system, under the proposed name.
// What the page writes there is read back and compared.
//   window.__picker.mode     'write' (default), 'dismiss' (the user closes the
//                            picker) or 'fail-write' (the first write is
//                            written, every later one rejects: a full disk)
//   window.__picker.calls    [{ options, at }] for every picker shown
//   window.__messages        [{ text, at }] for every message box raised
//   window.__pickerRoot()    the file system root the picked files live in,
//                            taken as the page starts (a test may take the
//                            page's own away after it)
import { open } from 'node:fs/promises';

export const PICKER_STAND_IN = () => {
  window.__picker = { mode: 'write', calls: [] };
  window.__messages = [];
  const storage = navigator.storage;
  const getDirectory = storage.getDirectory;
  window.__pickerRoot = () => getDirectory.call(storage);
  window.alert = (text) => window.__messages.push({ text: String(text), at: performance.now() });
  // A writable that passes the first chunk on, then fails as a full disk
  // does, dropping what it began (the real writable's abort).
  const failingAfterOne = (real) => {
    let chunks = 0;
    return new WritableStream({
      async write(chunk) {
        chunks += 1;
        if (chunks === 1) return real.write(chunk);
        await real.abort();
        throw new DOMException('The disk is full.', 'QuotaExceededError');
      },
      close: () => real.close(),
      abort: (reason) => real.abort(reason),
    });
  };
  window.showSaveFilePicker = async (options) => {
    const picker = window.__picker;
    picker.calls.push({ options, at: performance.now() });
    if (picker.mode === 'dismiss') throw new DOMException('The user aborted a request.', 'AbortError');
    const root = await window.__pickerRoot();
    const handle = await root.getFileHandle(options.suggestedName, { create: true });
    if (picker.mode !== 'fail-write') return handle;
    return {
      kind: 'file',
      name: handle.name,
      createWritable: async () => failingAfterOne(await handle.createWritable()),
    };
  };
};

export const pickerCalls = (page) => page.evaluate(() => window.__picker.calls);
export const setPickerMode = (page, mode) => page.evaluate((mode) => (window.__picker.mode = mode), mode);

// Size of the picked file `name`, or null when none was made.
export const pickedSize = (page, name) =>
  page.evaluate(async (name) => {
    const root = await window.__pickerRoot();
    try {
      return (await (await root.getFileHandle(name)).getFile()).size;
    } catch {
      return null;
    }
  }, name);

const SLICE_BYTES = 16 << 20;

// Copies the picked file `name` to `path` on this machine, slice by slice (one
// evaluate answer of hundreds of MiB would not pass); returns its size.
export async function pickedFileToDisk(page, name, path) {
  const size = await pickedSize(page, name);
  if (size === null) throw new Error(`no picked file ${name}`);
  const out = await open(path, 'w');
  try {
    for (let start = 0; start < size; start += SLICE_BYTES) {
      const base64 = await page.evaluate(
        async ({ name, start, end }) => {
          const root = await window.__pickerRoot();
          const file = await (await root.getFileHandle(name)).getFile();
          return new Uint8Array(await file.slice(start, end).arrayBuffer()).toBase64();
        },
        { name, start, end: start + SLICE_BYTES },
      );
      await out.write(Buffer.from(base64, 'base64'));
    }
  } finally {
    await out.close();
  }
  return size;
}
