// Where the worker writes a job's large output in a plain browser: a scratch
// file of the origin private file system, `<SCRATCH_FOLDER>/<folder>/<name>`,
// one folder per page (see scratch-files.js). Shared by the page and the
// worker, which both reach the files by this path.
export const SCRATCH_FOLDER = 'velmora-scratch';

export async function pageFolderHandle({ folder }, create = false, storage = globalThis.navigator.storage) {
  const root = await storage.getDirectory();
  const scratch = await root.getDirectoryHandle(SCRATCH_FOLDER, { create });
  return scratch.getDirectoryHandle(folder, { create });
}

export async function scratchFileHandle(place, create = false, storage = globalThis.navigator.storage) {
  return (await pageFolderHandle(place, create, storage)).getFileHandle(place.name, { create });
}
