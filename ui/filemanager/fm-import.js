// Importing .vault files into the store, strictly one after another.
import { t } from '../i18n/i18n.js';
import { batchVaultWrites, dbPut, vaultStoreLost } from '../../store/vault-store.js';
import { isAcceptableVault, toStoredRecord, nowIso, VAULT_FORMAT } from '../../engine/vault-format.js';
import { readVaultBytes } from '../../engine/vault-reader.js';
import { toast } from '../feedback/index.js';
import { logActivity } from '../workflow/workflow-frame.js';
import { displayText } from '../feedback/display-text.js';
import { isStoreFull } from '../workflow/store-full.js';
import { hostVaultAvailable, tokenForFile, vaultParts } from '../host/native-vault.js';
import { LibraryError } from '../host/library-files.js';
import { keepWithLibraryFile, keptAsLibraryFile, NoRoomError } from '../workflow/library-keep.js';

// The host's token of a File it named (chosen, dropped), or null.
export const hostTokenOf = (file) => (hostVaultAvailable() ? tokenForFile(file) : null);

const putRecord = async (doc) => {
  const record = toStoredRecord(doc, nowIso());
  await dbPut(record);
  return record;
};

// In the desktop app a .vault the host named whose ciphertext is beyond the
// inline size is kept as a file of the library the host copies, disk to
// disk, never read into the page. Resolves the document's file name once
// kept, or null where the page reads the file as before (no token, a
// small ciphertext, not this format, or the host could not write the copy).
async function importAsLibraryFile(file, token) {
  if (typeof token !== 'string') return null;
  const parts = await vaultParts(token).catch(() => null);
  if (!keptAsLibraryFile(parts) || parts.members.format !== VAULT_FORMAT) return null;
  try {
    await keepWithLibraryFile({ token, described: parts, size: file.size, write: putRecord });
  } catch (error) {
    if (error instanceof LibraryError) return null;
    throw error;
  }
  return parts.members.fileName;
}

// Read as JSON.parse over the UTF-8 text would, without one string of it.
async function readVaultDocument(file) {
  return readVaultBytes(new Uint8Array(await file.arrayBuffer()));
}

// Each accepted file replaces whole any stored record with its id. Reading,
// parsing, the acceptance rule or the store write failing counts the file as
// failed and the next file is taken all the same. The writes are one batch
// for the store's listeners: the grid redraws once, after the last file.
export async function importVaultFiles(files, tokens = null) {
  let imported = 0;
  let failed = 0;
  let noRoom = 0;
  const list = Array.from(files ?? []);
  // Dropped files keep their tokens; chosen ones are read before their input empties.
  const tokenOf = list.map((file, i) => tokens?.[i] ?? hostTokenOf(file));
  await batchVaultWrites(async () => {
    for (const [i, file] of list.entries()) {
      try {
        const keptName = await importAsLibraryFile(file, tokenOf[i]);
        if (keptName !== null) {
          logActivity(t('activity.imported', { file: displayText(keptName) }));
          imported += 1;
          continue;
        }
        const doc = await readVaultDocument(file);
        if (!isAcceptableVault(doc)) {
          failed += 1;
          continue;
        }
        await dbPut(toStoredRecord(doc, nowIso()));
        logActivity(t('activity.imported', { file: displayText(doc.fileName) }));
        imported += 1;
      } catch (error) {
        // A vault the store has no room for is valid: the user is told so.
        if (isStoreFull(error) || error instanceof NoRoomError) noRoom += 1;
        else failed += 1;
      }
    }
  });
  if (imported > 0) toast(t('fm.importSuccess', { n: imported }), 'success');
  // Files the lost store could not take are not invalid: the store's own notice says why.
  if (failed > 0 && !vaultStoreLost()) toast(t('fm.importError'), 'error');
  if (noRoom > 0) toast(t('fm.importNoRoom'), 'error');
  return { imported, failed: failed + noRoom };
}
