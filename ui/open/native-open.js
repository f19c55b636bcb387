// Open in the desktop app, for a .vault the user named in this window: the
// host reads its members, then decrypts it straight into the file the user
// chose in the save dialog (verified before it is committed), so no
// plaintext is written anywhere else and the page never holds it.
import { countCheckedOpen, VaultError } from '../../engine/crypto.js';
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { dbUpdate, dbUpdateMeta } from '../../store/vault-store.js';
import { isStoreFull } from '../workflow/store-full.js';
import { keepWithLibraryFile, keptAsLibraryFile, NoRoomError, roomForInline } from '../workflow/library-keep.js';
import { readNamedFile } from '../host/native-vault.js';
import { readNamedVaultDoc } from '../host/native-vault-doc.js';
import { LibraryError } from '../host/library-files.js';
import { PREVIEW_BYTES } from './preview.js';

export { openIntoTarget } from '../host/native-job.js';

// Counts the open in the store, in one transaction with the rules tested
// again. A stored twin is counted on its descriptive members alone; a vault
// new to the store is recorded with the counted open, when the store can hold
// it, from `parts` (vaultParts' answer: its members, and its ciphertext's text
// read from the file as a Blob: a slice of `file`, the chosen .vault's
// disk-backed File, when given); a large ciphertext becomes a file of the
// library the host copies from the .vault. Resolves true, false when it
// could not, or the refusal's words when the profile's disk has no room.
export async function countStoredOpen({ id, token, vaultSize, stored, parts, file = null }) {
  if (stored) {
    await dbUpdateMeta(id, (current) => {
      if (!current) throw new VaultError('error.invalid');
      return countCheckedOpen(current);
    });
    return true;
  }
  const counted = (doc) =>
    dbUpdate(id, (current) => (current ? countCheckedOpen(current) : toStoredRecord(countCheckedOpen(doc), nowIso())));
  if (keptAsLibraryFile(parts) && parts.members.id === id) {
    try {
      await keepWithLibraryFile({ token, described: parts, size: vaultSize, write: counted });
      return true;
    } catch (error) {
      if (error instanceof NoRoomError) return error.message;
      if (isStoreFull(error)) return false;
      // The host could not write the library's file: the store keeps the vault as before.
      if (!(error instanceof LibraryError)) throw error;
    }
  }
  if (!(await roomForInline(vaultSize))) return false;
  try {
    await counted(await readNamedVaultDoc(token, parts, { file }));
    return true;
  } catch (error) {
    if (!isStoreFull(error)) throw error;
    return false;
  }
}

// The first bytes of the recovered file, one more than the preview shows so
// it knows whether it was cut; none when they cannot be read.
export function readPreviewHead(token) {
  if (typeof token !== 'string') return new Uint8Array(0);
  return readNamedFile(token, { limit: PREVIEW_BYTES + 1 }).catch(() => new Uint8Array(0));
}
