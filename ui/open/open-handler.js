// Open vault: read the file, work on its stored twin when the store has one,
// decrypt under the rules, count the open (stored when the box is ticked),
// preview the first bytes and offer the recovered file.
import { t } from '../i18n/i18n.js';
import { countCheckedOpen, VaultError } from '../../engine/crypto.js';
import { countOpen } from '../../engine/expiry.js';
import { textMember } from '../../engine/record-read.js';
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { withCiphertext } from '../../engine/vault-jobs.js';
import { dbGet, dbUpdate } from '../../store/vault-store.js';
import { displayText } from '../feedback/display-text.js';
import { toast } from '../feedback/index.js';
import {
  logActivity,
  createProgress,
  setStatusLine,
  lineInSight,
  statusBarDone,
  statusBarReady,
  runWorkflow,
  nextTask,
} from '../workflow/workflow-frame.js';
import { renderOpenPreview, isTextMime } from './preview.js';
import { runVaultJob } from '../workflow/vault-job-frame.js';
import { isStoreFull } from '../workflow/store-full.js';
import { chooseTarget, vaultParts } from '../host/native-vault.js';
import { nativeTokenFor, openedFile, startNativeJob, worded } from '../host/native-job.js';
import { proposedSaveName } from '../saveout/index.js';
import { countStoredOpen, openIntoTarget, readPreviewHead } from './native-open.js';
import { dbGetMeta } from '../../store/vault-store.js';
import { releaseScratch } from '../workflow/scratch-files.js';

// The bar's share of each stage of the opening job.
const STAGES = { reading: [40, 60], decoding: [60, 80], opening: [80, 90], encoding: [90, 95] };
// The same for the host's job: the document checked, the key, the bytes
// decrypted and written.
const NATIVE_STAGES = { reading: [40, 50], deriving: [50, 55], writing: [55, 95] };

// The content recovered by the last successful open (a Blob typed with the
// decrypted vault's media type; a large one in its scratch file), and its name.
let currentDecryptedBlob = null;
let currentDecryptedName = '';

export function getCurrentDecrypted() {
  return currentDecryptedBlob ? { blob: currentDecryptedBlob, name: currentDecryptedName } : null;
}

// The ciphertext for the store, as the Blob of its text the worker gave; one
// it could not make (memory) counts as too large for the store.
function storableCiphertext(blob) {
  if (!blob) throw new RangeError('the ciphertext could not be kept');
  return blob;
}

// `startJob`: where the bulk job runs (see runVaultJob); the worker by default.
export function createOpenHandler(page = document, { startJob } = {}) {
  const el = (id) => page.getElementById(id);
  const openBtn = el('openVaultBtn');
  const downloadBtn = el('downloadOpenBtn');
  const statusLine = el('openStatus');
  const progress = createProgress(el('openProgress'), el('openProgressBar'));

  return async function handleOpen() {
    const file = el('vaultInput')?.files?.[0] ?? null;
    const password = el('unlockPassword')?.value ?? '';

    // Only the download is reset; the preview keeps what it shows. The
    // content recovered last is no longer on offer.
    if (downloadBtn) downloadBtn.disabled = true;
    releaseScratch(currentDecryptedBlob);
    currentDecryptedBlob = null;

    if (!file) {
      setStatusLine(statusLine, t('open.errorFile'), 'error');
      return;
    }
    if (password === '') {
      setStatusLine(statusLine, t('open.errorPassword'), 'error');
      return;
    }

    const frame = { statusLine, button: openBtn, progress, busyText: t('open.decrypting'), startAt: 40 };
    const token = nativeTokenFor(file);
    if (token) {
      await openNatively(frame, file, token, password);
      return;
    }
    await runWorkflow(frame, async () => {
      const jobFrame = { progress, cancelButton: el('cancelOpenBtn'), stages: STAGES, startJob };
      const keep = el('openSaveToFileManager')?.checked;
      const { fileDoc, stored, working, opened, ciphertext } = await runVaultJob(jobFrame, async (job) => {
        // The worker keeps the file's ciphertext; the page gets the other members.
        const read = await job.call('read', { file });
        const fileDoc = read.doc;
        // The id must be a text the store files the vault under, as the import
        // requires: a number would be stored as a record no card can reach.
        if (typeof fileDoc?.id !== 'string' || fileDoc.id === '') throw new VaultError('error.invalid');
        const stored = await dbGet(fileDoc.id);
        const working = stored ?? fileDoc;
        const fromFile = !stored && read.ciphertextInFile;
        // The recovered file as a Blob, with its first bytes for the preview.
        const opened = await job.call('open', { vault: working, password, fromFile });
        // A vault new to the store is stored with the file's ciphertext text.
        const ciphertext = keep && fromFile ? await job.call('ciphertext').catch(() => null) : undefined;
        return { fileDoc, stored, working, opened, ciphertext };
      });

      let notKept = false;
      if (keep) {
        // Counted on the record as stored at this moment, in one transaction
        // with its rules tested again (another window may have opened it).
        // A stored twin keeps its display name and saving time; a vault new
        // to the store is recorded from the file with the counted open, and
        // one the store cannot keep (quota, memory) still opens. The File
        // manager follows the store and redraws on its own.
        try {
          const kept = ciphertext === undefined ? fileDoc.ciphertext : storableCiphertext(ciphertext);
          const fileRecord = withCiphertext(fileDoc, kept);
          await dbUpdate(fileDoc.id, (current) => {
            if (current) return countCheckedOpen(current);
            if (typeof kept !== 'string' && !(kept instanceof Blob)) throw new VaultError('error.invalid');
            return toStoredRecord(countCheckedOpen(fileRecord), nowIso());
          });
        } catch (error) {
          if (stored || !isStoreFull(error)) throw error;
          notKept = true;
        }
      } else {
        countOpen(working, Date.now());
      }

      currentDecryptedBlob = opened.blob;
      currentDecryptedName = textMember(fileDoc.fileName) ?? '';
      renderOpenPreview(el('openPreview'), opened.head, fileDoc.mimeType, t('open.binary'));
      if (downloadBtn) downloadBtn.disabled = false;

      await finish(notKept ? t('open.notKept') : '', fileDoc.fileName);
    });
  };

  // After the preview: the activity line, then the success, each on a task
  // of its own (see nextTask).
  async function finish(notice, fileName) {
    await nextTask();
    logActivity(t('activity.opened', { file: displayText(fileName) }));

    await nextTask();
    progress.set(100);
    const success = notice ? `${t('open.success')} ${notice}` : t('open.success');
    setStatusLine(statusLine, success, 'success');
    statusBarDone();
    if (!lineInSight(statusLine)) toast(success, 'success');
  }

  // The host opens the named .vault into the file the user chooses once the
  // vault's members and rules allow it: the save dialog comes with Open.
  async function openNatively(frame, file, token, password) {
    let dismissed = false;
    await runWorkflow(frame, async () => {
      const parts = await vaultParts(token).catch((error) => {
        throw worded(error);
      });
      const fileDoc = parts?.members;
      if (typeof fileDoc?.id !== 'string' || fileDoc.id === '') throw new VaultError('error.invalid');
      const stored = await dbGetMeta(fileDoc.id);
      // Refused before the user is asked where to put a file that will not come.
      countCheckedOpen(stored ?? fileDoc);
      const target = await chooseTarget(proposedSaveName(textMember(fileDoc.fileName) ?? '')).catch((error) => {
        throw worded(error);
      });
      if (typeof target !== 'string' || target === '') {
        dismissed = true;
        return;
      }

      const jobFrame = { progress, cancelButton: el('cancelOpenBtn'), stages: NATIVE_STAGES, startJob: startNativeJob };
      const opened = await runVaultJob(jobFrame, (job) => openIntoTarget(job, { token, target, password, stored }));
      // The host holds the verified file without a name: the open is counted
      // first, and the file appears only once the count is recorded.
      const recovered = openedFile(opened.job);
      let kept = true;
      try {
        if (el('openSaveToFileManager')?.checked) {
          kept = await countStoredOpen({ id: fileDoc.id, token, vaultSize: file.size, stored, parts, file });
        } else {
          countOpen(stored ?? fileDoc, Date.now());
        }
      } catch (error) {
        await recovered.discard();
        throw error;
      }
      const committed = await recovered.commit();

      // The recovered file is where the user saved it; the page reads back
      // only what the preview shows.
      currentDecryptedBlob = null;
      const head = isTextMime(fileDoc.mimeType) ? await readPreviewHead(committed.token) : new Uint8Array(0);
      // Nothing to download here: the file already is where the user saved it.
      renderOpenPreview(el('openPreview'), head, fileDoc.mimeType, t('open.binarySaved'), 'open.binarySaved');
      const savedText = t('open.savedTo', { path: target });
      await finish(kept ? savedText : `${t('open.notKeptOnDisk')} ${savedText}`, fileDoc.fileName);
    });
    if (dismissed) {
      setStatusLine(statusLine, t('open.ready'));
      statusBarReady();
    }
  }
}
