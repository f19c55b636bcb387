// What a vault card offers: open (unlock and save the file), export, copy the
// share link, rename and delete; and clearing the whole store.
import { t } from '../i18n/i18n.js';
import { dbGet, dbGetMeta, dbDelete, dbClear, dbUpdateMeta } from '../../store/vault-store.js';
import { decryptVault, countCheckedOpen } from '../../engine/crypto.js';
import { textMember } from '../../engine/record-read.js';
import { toPortableVault, vaultBlob, exportSaveName } from '../../engine/vault-format.js';
import { toast, passwordModal, promptModal, confirmModal } from '../feedback/index.js';
import { displayText } from '../feedback/display-text.js';
import { downloadBlob, NOT_SAVED } from '../saveout/index.js';
import { logActivity } from '../workflow/workflow-frame.js';
import { buildShareLink } from '../../engine/share-link.js';
import { recordName } from './fm-list.js';
import { libraryFileOf } from '../../store/vault-record-parts.js';
import {
  clearLibraryFiles,
  exportLibraryFile,
  LibraryError,
  nameLibraryFile,
  removeLibraryFiles,
} from '../host/library-files.js';
import { chooseTarget } from '../host/native-vault.js';
import { openedFile, openIntoTarget, startNativeJob, worded } from '../host/native-job.js';
import { proposedSaveName } from '../saveout/index.js';

// A store failure after a dialog ends the flow before its toast and activity
// entry; the user still learns that the change did not happen. The grid
// follows the store's changes by itself.
function reportStoreFailure(error) {
  toast(error?.message || String(error), 'error');
}

// `read` is dbGet (the whole record) or dbGetMeta (its descriptive members).
async function readRecord(id, read = dbGetMeta) {
  try {
    return await read(id);
  } catch (error) {
    reportStoreFailure(error);
    return null;
  }
}

// The dialog needs only the name; the ciphertext is read once a password is given.
export async function fmUnlockFlow(id) {
  let record;
  try {
    record = await dbGetMeta(id);
  } catch (error) {
    reportStoreFailure(error);
    return;
  }
  if (!record) {
    toast(t('fm.notFoundShared'), 'error');
    return;
  }
  const name = displayText(recordName(record));
  passwordModal({
    title: t('unlock.title'),
    text: t('unlock.text', { file: name }),
    placeholder: t('unlock.placeholder'),
    // Runs with the dialog's confirm button busy; a throw keeps the dialog
    // open with the error's message under the field.
    onSubmit: async (password) => {
      const whole = await dbGet(id);
      if (!whole) throw new Error(t('fm.notFoundShared'));
      const fileId = libraryFileOf(whole);
      if (fileId !== null) {
        await openFromLibrary(id, fileId, password, record, name);
        return;
      }
      const { fileBytes, type } = await decryptVault(whole, password);
      // The count is taken on the record as stored at this moment, its rules
      // tested again in the same transaction: another window may have spent
      // the last open since this dialog read it. The count is a descriptive
      // member: the ciphertext is not written again.
      await dbUpdateMeta(id, (current) => {
        if (!current) throw new Error(t('fm.notFoundShared'));
        return countCheckedOpen(current);
      });
      const content = { bytes: fileBytes, type };
      const saved = await downloadBlob(content, textMember(record.fileName) ?? '');
      logActivity(t('activity.opened', { file: name }));
      if (saved === NOT_SAVED) {
        offerSaveAgain(name, async () => {
          const again = await downloadBlob(content, textMember(record.fileName) ?? '');
          return again !== NOT_SAVED && again !== false;
        });
      } else toast(t('open.success'), 'success');
    },
  });
}

// A host failure in the user's words.
function hostWorded(error) {
  if (error instanceof LibraryError)
    return new Error(t(error.code === 'no-space' ? 'error.noSpace' : 'error.hostFailed'));
  return worded(error);
}

// Opens a vault whose ciphertext is a library file: the host decrypts that
// file into its private staging folder under the record's rules, the open
// is counted, then the user says where the file goes and the host places
// it there. The page never holds the bytes.
async function openFromLibrary(id, fileId, password, record, name) {
  const { token } = await nameLibraryFile(fileId).catch((error) => {
    throw hostWorded(error);
  });
  const stored = await dbGetMeta(id);
  if (!stored) throw new Error(t('fm.notFoundShared'));
  // Refused before any key is derived.
  countCheckedOpen(stored);
  const opened = await openIntoTarget(startNativeJob(), { token, password, stored });
  const recovered = openedFile(opened.job);
  try {
    await dbUpdateMeta(id, (current) => {
      if (!current) throw new Error(t('fm.notFoundShared'));
      return countCheckedOpen(current);
    });
  } catch (error) {
    await recovered.discard();
    throw error;
  }
  logActivity(t('activity.opened', { file: name }));
  if (await placeOpened(recovered, record.fileName)) toast(t('open.success'), 'success');
  else offerSaveAgain(name, () => placeOpened(recovered, record.fileName));
}

// Asks where the recovered file goes and places it; false when the dialog
// was dismissed or the place failed (the file stays on offer).
async function placeOpened(recovered, fileName) {
  const target = await chooseTarget(proposedSaveName(textMember(fileName) ?? '')).catch(() => null);
  if (typeof target !== 'string' || target === '') return false;
  try {
    await recovered.commit(target);
    toast(t('save.savedTo', { path: target }), 'success');
    return true;
  } catch (error) {
    toast(hostWorded(error).message, 'error');
    return false;
  }
}

// The open is spent and the file reached no disk: the recovered content is
// kept, with a way to save it again (`saveAgain()` resolves whether it was
// saved), until the user closes the notice.
function offerSaveAgain(name, saveAgain) {
  toast(t('fm.openNotSaved', { file: name }), 'error', 0, {
    action: { id: 'save-again', label: t('fm.saveAgain'), closeLabel: t('modal.cancel'), run: saveAgain },
  });
}

export async function fmDownload(id) {
  const record = await readRecord(id, dbGet);
  if (!record) return;
  const fileId = libraryFileOf(record);
  if (fileId !== null) {
    await exportFromLibrary(fileId, record);
    return;
  }
  await downloadBlob(vaultBlob(toPortableVault(record)), exportSaveName(record));
}

// The host writes the export where the user chose: the record's members as
// they are now (the same text a download of the record gives) around the
// ciphertext's text, which it copies from the library file.
async function exportFromLibrary(fileId, record) {
  const text = await vaultBlob(toPortableVault({ ...record, ciphertext: '' })).text();
  const member = '"ciphertext":""';
  const at = text.indexOf(member);
  if (at < 0) {
    toast(t('error.hostFailed'), 'error');
    return;
  }
  const target = await chooseTarget(exportSaveName(record)).catch(() => null);
  if (typeof target !== 'string' || target === '') return;
  try {
    const head = text.slice(0, at + member.length - 1);
    await exportLibraryFile(fileId, target, { head, tail: text.slice(at + member.length - 1) });
  } catch (error) {
    toast(hostWorded(error).message, 'error');
    return;
  }
  toast(t('save.savedTo', { path: target }), 'success');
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
    // Renamed on the record as stored now: an open counted meanwhile stays counted.
    onConfirm: async (newName) => {
      try {
        await dbUpdateMeta(id, (current) => {
          if (!current) throw new Error(t('fm.notFoundShared'));
          return { ...current, displayName: newName };
        });
      } catch (error) {
        reportStoreFailure(error);
        return;
      }
      toast(t('fm.renamed'), 'success');
      logActivity(t('activity.renamed', { old: displayText(oldName), new: displayText(newName) }));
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
      // Its bytes leave the disk at once (a file left by a failure goes at a later start).
      await removeLibraryFiles([id]);
      toast(t('fm.deleted'), 'success');
      logActivity(t('activity.deleted', { file: displayText(recordName(record)) }));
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
      await clearLibraryFiles();
      toast(t('fm.cleared'), 'success');
    },
  });
}
