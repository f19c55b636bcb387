// Create in the desktop app, for a file the user named in this window: the
// host seals it straight into the .vault the user chose in the save dialog,
// and the page never holds its bytes. The store keeps the vault only when it
// can hold it; beyond that the .vault stays where the user saved it.
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { readVaultBytes } from '../../engine/vault-reader.js';
import { dbPut } from '../../store/vault-store.js';
import { isStoreFull, storeHasRoom } from '../workflow/store-full.js';
import { readNamedBytes } from '../workflow/native-job.js';

// Seals `file` (by its token) into `target` inside `job` (a runVaultJob job
// over the host, see native-job.js). Resolves { members, size, token }: the
// document's members but the ciphertext, the .vault's size, the token to read
// it back.
export function sealIntoTarget(job, { token, target, file, password, options }) {
  return job.call('seal', {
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

// Stores the written .vault, read back whole (as bytes: its ciphertext goes
// to the store as a Blob of them, never as one string); false when the store
// cannot hold it (quota, disk space, memory).
export async function keepSealed(sealed) {
  if (!(await storeHasRoom(sealed.size))) return false;
  try {
    const bytes = await readNamedBytes(sealed.token);
    const doc = readVaultBytes(bytes);
    await dbPut(toStoredRecord(doc, nowIso()));
    return true;
  } catch (error) {
    if (!isStoreFull(error)) throw error;
    return false;
  }
}
