// Create in the desktop app, for a file the user named in this window: the
// host seals it straight into the .vault the user chose in the save dialog,
// and the page never holds its bytes. The store keeps the vault only when it
// can hold it; beyond that the .vault stays where the user saved it. A large
// ciphertext is kept as a file of the library the host copies itself.
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { dbPut } from '../../store/vault-store.js';
import { isStoreFull } from '../workflow/store-full.js';
import {
  keepWithLibraryFile,
  keptAsLibraryFile,
  libraryCopyRequest,
  NoRoomError,
  recordLibraryFile,
  roomForInline,
  sealedLibraryCopy,
} from '../workflow/library-keep.js';
import { lendVaultFile, readNamedVaultDoc } from '../host/native-vault-doc.js';
import { LibraryError } from '../host/library-files.js';

// Seals `file` (by its token) into `target` inside `job` (a runVaultJob job
// over the host, see native-job.js). Resolves { members, size, ciphertext,
// token, library? }: the document's members but the ciphertext, the .vault's
// size, where the ciphertext's text lies in it, the token to read it back;
// with `keep` (the box ticked) in the desktop app, what became of the copy
// the host wrote into the library as it wrote the .vault.
export function sealIntoTarget(job, { token, target, file, password, options, keep = false }) {
  return job.call('seal', {
    ...(keep ? libraryCopyRequest() : {}),
    token,
    target,
    password,
    keyLength: options.keyLength,
    fileName: file.name,
    mimeType: file.type ?? '',
    expiresAt: options.expiresAt,
    maxOpens: options.maxOpens,
    keep: true,
  });
}

const putRecord = async (doc) => {
  const record = toStoredRecord(doc, nowIso());
  await dbPut(record);
  return record;
};

// Stores the written .vault: the members the host answered with and the
// ciphertext's text read back as a Blob of the file's bytes, or as a library
// file; false when the store cannot hold it (quota, disk space, memory), or
// the refusal's words when the profile's disk has no room for it.
export async function keepSealed(sealed) {
  const copy = sealedLibraryCopy(sealed);
  if (copy instanceof NoRoomError) return copy.message;
  if (copy === true || keptAsLibraryFile(sealed)) {
    try {
      if (copy === true) await recordLibraryFile({ described: sealed, write: putRecord });
      else await keepWithLibraryFile({ token: sealed.token, described: sealed, size: sealed.size, write: putRecord });
      return true;
    } catch (error) {
      if (error instanceof NoRoomError) return error.message;
      if (isStoreFull(error)) return false;
      // The host could not write the library's file: the store keeps the vault as before.
      if (!(error instanceof LibraryError)) throw error;
    }
  }
  if (!(await roomForInline(sealed.size))) return false;
  try {
    const file = await lendVaultFile(sealed.token);
    const doc = await readNamedVaultDoc(sealed.token, sealed, { file: file?.size === sealed.size ? file : null });
    await dbPut(toStoredRecord(doc, nowIso()));
    return true;
  } catch (error) {
    if (!isStoreFull(error)) throw error;
    return false;
  }
}
