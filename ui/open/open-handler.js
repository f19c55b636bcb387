// Open vault: read the file, work on its stored twin when the store has one,
// decrypt under the rules, count the open (stored when the box is ticked),
// preview the first bytes and offer the recovered file.
import { t, getLanguage } from '../i18n/i18n.js';
import { decryptVault, countCheckedOpen, VaultError } from '../../engine/crypto.js';
import { countOpen } from '../../engine/expiry.js';
import { textMember } from '../../engine/record-read.js';
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { dbGet, dbUpdate } from '../../store/vault-store.js';
import { displayText } from '../feedback/display-text.js';
import { toast } from '../feedback/index.js';
import { logActivity } from '../workflow/log-activity.js';
import { createProgress } from '../workflow/progress.js';
import { setStatusLine } from '../workflow/status-line.js';
import { statusBarDone } from '../workflow/workflow-status.js';
import { runWorkflow } from '../workflow/workflow-run.js';
import { checkVaultFileSize } from '../workflow/size-limits.js';
import { renderOpenPreview } from './preview.js';

// The content recovered by the last successful open (its bytes, typed with
// the decrypted vault's media type), and its name.
let currentDecryptedBlob = null;
let currentDecryptedName = '';

export function getCurrentDecrypted() {
  return currentDecryptedBlob ? { blob: currentDecryptedBlob, name: currentDecryptedName } : null;
}

export function createOpenHandler(page = document) {
  const el = (id) => page.getElementById(id);
  const openBtn = el('openVaultBtn');
  const downloadBtn = el('downloadOpenBtn');
  const statusLine = el('openStatus');
  const progress = createProgress(el('openProgress'), el('openProgressBar'));

  return async function handleOpen() {
    const file = el('vaultInput')?.files?.[0] ?? null;
    const password = el('unlockPassword')?.value ?? '';

    // Only the download is reset; the preview keeps what it shows.
    if (downloadBtn) downloadBtn.disabled = true;

    if (!file) {
      setStatusLine(statusLine, t('open.errorFile'), 'error');
      return;
    }
    if (password === '') {
      setStatusLine(statusLine, t('open.errorPassword'), 'error');
      return;
    }

    const frame = { statusLine, button: openBtn, progress, busyText: t('open.decrypting'), startAt: 40 };
    await runWorkflow(frame, async () => {
      checkVaultFileSize(file, getLanguage());
      const fileDoc = JSON.parse(await file.text());
      progress.set(70);
      // The id must be a text the store files the vault under, as the import
      // requires: a number would be stored as a record no card can reach.
      if (typeof fileDoc?.id !== 'string' || fileDoc.id === '') throw new VaultError('error.invalid');
      const stored = await dbGet(fileDoc.id);
      const working = stored ?? fileDoc;
      const { fileBytes, type } = await decryptVault(working, password);

      if (el('openSaveToFileManager')?.checked) {
        // Counted on the record as stored at this moment, in one transaction
        // with its rules tested again (another window may have opened it).
        // A stored twin keeps its display name and saving time; a vault new
        // to the store is recorded from the file with the counted open. The
        // File manager follows the store and redraws on its own.
        await dbUpdate(fileDoc.id, (current) =>
          current ? countCheckedOpen(current) : toStoredRecord(countCheckedOpen(fileDoc), nowIso()),
        );
      } else {
        countOpen(working, Date.now());
      }

      currentDecryptedBlob = { bytes: fileBytes, type };
      currentDecryptedName = textMember(fileDoc.fileName) ?? '';
      renderOpenPreview(el('openPreview'), fileBytes, fileDoc.mimeType, t('open.binary'));
      if (downloadBtn) downloadBtn.disabled = false;

      progress.set(100);
      setStatusLine(statusLine, t('open.success'), 'success');
      statusBarDone();
      logActivity(t('activity.opened', { file: displayText(fileDoc.fileName) }));
      toast(t('open.success'), 'success');
    });
  };
}
