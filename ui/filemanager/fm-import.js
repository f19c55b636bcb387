// Importing .vault files into the store, strictly one after another.
import { t } from '../i18n/i18n.js';
import { batchVaultWrites, dbPut, vaultStoreLost } from '../../store/vault-store.js';
import { isAcceptableVault, toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { readVaultBytes } from '../../engine/vault-reader.js';
import { toast } from '../feedback/index.js';
import { logActivity } from '../workflow/workflow-frame.js';
import { displayText } from '../feedback/display-text.js';
import { isStoreFull } from '../workflow/store-full.js';

// Read as JSON.parse over the UTF-8 text would, without one string of it.
async function readVaultDocument(file) {
  return readVaultBytes(new Uint8Array(await file.arrayBuffer()));
}

// Each accepted file replaces whole any stored record with its id. Reading,
// parsing, the acceptance rule or the store write failing counts the file as
// failed and the next file is taken all the same. The writes are one batch
// for the store's listeners: the grid redraws once, after the last file.
export async function importVaultFiles(files) {
  let imported = 0;
  let failed = 0;
  let noRoom = 0;
  await batchVaultWrites(async () => {
    for (const file of Array.from(files ?? [])) {
      try {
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
        if (isStoreFull(error)) noRoom += 1;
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
