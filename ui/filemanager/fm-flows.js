// What a vault card offers: open (unlock and save the file), export, copy the
// share link, rename and delete; and clearing the whole store.
import { t } from '../i18n/i18n.js';
import { dbGet, dbPut, dbDelete, dbClear } from '../../store/vault-store.js';
import { decryptVault } from '../../engine/crypto.js';
import { countOpen } from '../../engine/expiry.js';
import { toPortableVault, vaultBlob, exportSaveName } from '../../engine/vault-format.js';
import { toast, passwordModal, promptModal, confirmModal } from '../feedback/index.js';
import { downloadBlob } from '../saveout/index.js';
import { logActivity } from '../workflow/log-activity.js';
import { buildShareLink } from '../../engine/share-link.js';
import { recordName } from './fm-list.js';

// A store failure after a dialog ends the flow before its toast and activity
// entry; the user still learns that the change did not happen. The grid
// follows the store's changes by itself.
function reportStoreFailure(error) {
  toast(error?.message || String(error), 'error');
}

async function readRecord(id) {
  try {
    return await dbGet(id);
  } catch (error) {
    reportStoreFailure(error);
    return null;
  }
}

export async function fmUnlockFlow(id) {
  let record;
  try {
    record = await dbGet(id);
  } catch (error) {
    reportStoreFailure(error);
    return;
  }
  if (!record) {
    toast(t('fm.notFoundShared'), 'error');
    return;
  }
  const name = recordName(record);
  passwordModal({
    title: t('unlock.title'),
    text: t('unlock.text', { file: name }),
    placeholder: t('unlock.placeholder'),
    // Runs with the dialog's confirm button busy; a throw keeps the dialog
    // open with the error's message under the field.
    onSubmit: async (password) => {
      const { fileBytes, type } = await decryptVault(record, password);
      // Each attempt counts on its own copy, so a failed store write followed
      // by another try does not count twice.
      const counted = countOpen({ ...record });
      await dbPut(counted);
      await downloadBlob({ bytes: fileBytes, type }, record.fileName);
      toast(t('open.success'), 'success');
      logActivity(t('activity.opened', { file: name }));
    },
  });
}

export async function fmDownload(id) {
  const record = await readRecord(id);
  if (!record) return;
  await downloadBlob(vaultBlob(toPortableVault(record)), exportSaveName(record));
}

export async function fmCopyLink(id) {
  const link = buildShareLink(id);
  try {
    await navigator.clipboard.writeText(link);
  } catch {
    toast(link, 'info');
    return;
  }
  toast(t('fm.linkCopied'), 'success');
}

export async function fmRenameFlow(id) {
  const record = await readRecord(id);
  if (!record) return;
  const oldName = recordName(record);
  promptModal({
    title: t('fm.renameTitle'),
    label: t('fm.renameLabel'),
    value: oldName,
    onConfirm: async (newName) => {
      record.displayName = newName;
      try {
        await dbPut(record);
      } catch (error) {
        reportStoreFailure(error);
        return;
      }
      toast(t('fm.renamed'), 'success');
      logActivity(t('activity.renamed', { old: oldName, new: newName }));
    },
  });
}

export async function fmDeleteFlow(id) {
  const record = await readRecord(id);
  if (!record) return;
  confirmModal({
    title: t('fm.deleteConfirmTitle'),
    text: t('fm.deleteConfirmText'),
    confirmLabel: t('modal.delete'),
    danger: true,
    onConfirm: async () => {
      try {
        await dbDelete(id);
      } catch (error) {
        reportStoreFailure(error);
        return;
      }
      toast(t('fm.deleted'), 'success');
      logActivity(t('activity.deleted', { file: recordName(record) }));
    },
  });
}

export function fmClearFlow() {
  confirmModal({
    title: t('fm.clearConfirmTitle'),
    text: t('fm.clearConfirmText'),
    confirmLabel: t('modal.delete'),
    danger: true,
    onConfirm: async () => {
      try {
        await dbClear();
      } catch (error) {
        reportStoreFailure(error);
        return;
      }
      toast(t('fm.cleared'), 'success');
    },
  });
}
