// Open in the desktop app, for a .vault the user named in this window: the
// host reads its members, then decrypts it straight into the file the user
// chose in the save dialog (verified before it is committed), so no
// plaintext is written anywhere else and the page never holds it.
import { countCheckedOpen, VaultError } from '../../engine/crypto.js';
import { otherPasswordForms } from '../../engine/password-forms.js';
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { dbUpdate, dbUpdateMeta } from '../../store/vault-store.js';
import { isStoreFull, storeHasRoom } from '../workflow/store-full.js';
import { readNamedFile } from '../host/native-vault.js';
import { readNamedVaultDoc } from '../host/native-vault-doc.js';
import { PREVIEW_BYTES } from './preview.js';

// Opens inside `job` (a runVaultJob job over the host), into `target` when
// given, else into the host's staging folder until a commit places it. The
// store's record, when there is one, governs: the host checks its rules, not
// the file's, before any key is derived. The host tries the password's other
// forms (NFC, NFD) when the one typed fails the tag check.
export function openIntoTarget(job, { token, target, password, stored }) {
  const request = { token, password, now: Date.now(), keep: true };
  if (target) request.target = target;
  const forms = otherPasswordForms(password);
  if (forms.length > 0) request.passwordForms = forms;
  if (stored) request.governingRecord = stored;
  return job.call('open', request);
}

// Counts the open in the store, in one transaction with the rules tested
// again. A stored twin is counted on its descriptive members alone; a vault
// new to the store is recorded with the counted open, when the store can hold
// it, from `parts` (vaultParts' answer: its members, and its ciphertext's text
// read from the file as a Blob: a slice of `file`, the chosen .vault's
// disk-backed File, when given). Resolves false when it could not.
export async function countStoredOpen({ id, token, vaultSize, stored, parts, file = null }) {
  if (stored) {
    await dbUpdateMeta(id, (current) => {
      if (!current) throw new VaultError('error.invalid');
      return countCheckedOpen(current);
    });
    return true;
  }
  if (!(await storeHasRoom(vaultSize))) return false;
  try {
    const doc = await readNamedVaultDoc(token, parts, { file });
    await dbUpdate(id, (current) =>
      current ? countCheckedOpen(current) : toStoredRecord(countCheckedOpen(doc), nowIso()),
    );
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
