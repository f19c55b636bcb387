// Open vault: read the file, work on its stored twin when the store has one,
// decrypt under the rules, count the open (stored when the box is ticked),
// preview the first bytes and offer the recovered file.
import { t } from '../i18n/i18n.js';
import { countCheckedOpen, VaultError } from '../../engine/crypto.js';
import { countOpen } from '../../engine/expiry.js';
import { textMember } from '../../engine/record-read.js';
import { toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { withCiphertext } from '../../engine/vault-jobs.js';
import { pageCanOpen } from '../../engine/vault-reader.js';
import { dbGet, dbUpdate } from '../../store/vault-store.js';
import { libraryFileOf } from '../../store/vault-record-parts.js';
import { displayText } from '../feedback/display-text.js';
import { toast } from '../feedback/index.js';
import {
  logActivity,
  createProgress,
  setStatusLine,
  lineInSight,
  statusBarDone,
  statusBarError,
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
import { focusAtStart, tellOutcome } from '../a11y/outcome-focus.js';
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

// In the desktop app: an open the host verified and the store counted whose
// file is not saved yet (the save dialog was dismissed, or the save failed).
// The host holds it in its private staging folder; Download content saves it
// without another open, until the next open starts or the window closes.
let heldOpen = null;

export function hasHeldOpen() {
  return heldOpen !== null;
}

async function dropHeldOpen() {
  const held = heldOpen;
  heldOpen = null;
  if (held) await held.recovered.discard();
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
  // The outcome is told where the user waits for it (see tellOutcome): on
  // Download content while it is on offer, else on the password or Open.
  const tell = (starter, succeeded) =>
    tellOutcome({
      line: statusLine,
      starter,
      own: [openBtn, el('cancelOpenBtn')],
      next: succeeded ? [downloadBtn] : [],
    });

  async function handleOpen() {
    const starter = focusAtStart();
    const file = el('vaultInput')?.files?.[0] ?? null;
    const password = el('unlockPassword')?.value ?? '';

    // Only the download is reset; the preview keeps what it shows. The
    // content recovered last is no longer on offer.
    if (downloadBtn) downloadBtn.disabled = true;
    releaseScratch(currentDecryptedBlob);
    currentDecryptedBlob = null;
    await dropHeldOpen();

    if (!file) {
      setStatusLine(statusLine, t('open.errorFile'), 'error');
      tell(starter, false);
      return;
    }
    if (password === '') {
      setStatusLine(statusLine, t('open.errorPassword'), 'error');
      tell(starter, false);
      return;
    }

    const frame = { statusLine, button: openBtn, progress, busyText: t('open.decrypting'), startAt: 40 };
    const token = nativeTokenFor(file);
    if (token) {
      await openNatively(frame, file, token, password, starter);
      return;
    }
    // A vault whose ciphertext this browser cannot open in one piece: said before its file is read.
    if (!pageCanOpen(file.size)) {
      setStatusLine(statusLine, t('error.tooLarge'), 'error');
      tell(starter, false);
      return;
    }
    const succeeded = await runWorkflow(frame, async () => {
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
        // A twin whose ciphertext is a library file opens with the file's own
        // ciphertext (the same vault's), under the twin's rules.
        const fromFile = (!stored || libraryFileOf(stored) !== null) && read.ciphertextInFile;
        // The recovered file as a Blob, with its first bytes for the preview.
        const opened = await job.call('open', { vault: working, password, fromFile });
        // A vault new to the store is stored with the file's ciphertext text.
        const ciphertext = keep && fromFile && !stored ? await job.call('ciphertext').catch(() => null) : undefined;
        return { fileDoc, stored, working, opened, ciphertext };
      });

      let notKept = false;
      let notice = '';
      if (stored && !keep) {
        // The library's record governs: every open of a vault it holds is counted on it.
        await countStoredOpen({ id: fileDoc.id, stored });
      } else if (keep) {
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
        notice = t('open.notCounted');
      }

      currentDecryptedBlob = opened.blob;
      currentDecryptedName = textMember(fileDoc.fileName) ?? '';
      renderOpenPreview(el('openPreview'), opened.head, fileDoc.mimeType, t('open.binary'));
      if (downloadBtn) downloadBtn.disabled = false;

      await finish(notKept ? t('open.notKept') : notice, fileDoc.fileName);
    });
    tell(starter, succeeded);
  }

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

  // The host checks the password and decrypts the named .vault into its
  // private staging folder; the open is counted; only then is the user asked
  // where the recovered file goes. Until it is saved it stays on offer.
  async function openNatively(frame, file, token, password, starter) {
    let counted = false;
    const succeeded = await runWorkflow(frame, async () => {
      const parts = await vaultParts(token).catch((error) => {
        throw worded(error);
      });
      const fileDoc = parts?.members;
      if (typeof fileDoc?.id !== 'string' || fileDoc.id === '') throw new VaultError('error.invalid');
      const stored = await dbGetMeta(fileDoc.id);
      // Refused before any key is derived.
      countCheckedOpen(stored ?? fileDoc);

      const jobFrame = { progress, cancelButton: el('cancelOpenBtn'), stages: NATIVE_STAGES, startJob: startNativeJob };
      const opened = await runVaultJob(jobFrame, (job) => openIntoTarget(job, { token, password, stored }));
      const recovered = openedFile(opened.job);
      let notice = '';
      try {
        // A vault the library holds is counted on its record, ticked or not;
        // the box decides only whether a vault new to it is kept.
        if (stored || el('openSaveToFileManager')?.checked) {
          const kept = await countStoredOpen({ id: fileDoc.id, token, vaultSize: file.size, stored, parts, file });
          if (typeof kept === 'string') notice = kept;
          else if (!kept) notice = t('open.notKeptOnDisk');
        } else {
          countOpen(fileDoc, Date.now());
          notice = t('open.notCounted');
        }
      } catch (error) {
        await recovered.discard();
        throw error;
      }
      heldOpen = { recovered, fileDoc, notice };
      counted = true;
      logActivity(t('activity.opened', { file: displayText(fileDoc.fileName) }));
      if (downloadBtn) downloadBtn.disabled = false;
    });
    if (counted) await saveHeldOpen(starter);
    else if (!succeeded) tell(starter, false);
  }

  // Asks where the held open's file goes and has the host place it there. A
  // dismissed dialog or a failed place keeps it on offer, and the focus on
  // its Download content.
  async function saveHeldOpen(starter = focusAtStart()) {
    const held = heldOpen;
    if (!held) return;
    const { fileDoc, notice } = held;
    const pending = (text, look) => {
      setStatusLine(statusLine, text, look);
      if (look === 'error') statusBarError();
      else statusBarReady();
      tell(starter, true);
    };
    let target;
    try {
      target = await chooseTarget(proposedSaveName(textMember(fileDoc.fileName) ?? ''));
    } catch (error) {
      return pending(`${worded(error).message} ${t('open.stillOnOffer')}`, 'error');
    }
    if (typeof target !== 'string' || target === '') {
      return pending([t('open.success'), notice, t('open.stillOnOffer')].filter(Boolean).join(' '));
    }
    let committed;
    try {
      committed = await held.recovered.commit(target);
    } catch (error) {
      const message = `${worded(error).message} ${t('open.stillOnOffer')}`;
      pending(message, 'error');
      if (!lineInSight(statusLine)) toast(message, 'error');
      return;
    }
    if (heldOpen === held) heldOpen = null;
    if (downloadBtn) downloadBtn.disabled = true;

    // The recovered file is where the user saved it; the page reads back
    // only what the preview shows.
    const head = isTextMime(fileDoc.mimeType) ? await readPreviewHead(committed.token) : new Uint8Array(0);
    renderOpenPreview(el('openPreview'), head, fileDoc.mimeType, t('open.binarySaved'), 'open.binarySaved');
    progress.set(100);
    const success = [t('open.success'), notice, t('open.savedTo', { path: target })].filter(Boolean).join(' ');
    setStatusLine(statusLine, success, 'success');
    statusBarDone();
    if (!lineInSight(statusLine)) toast(success, 'success');
    tell(starter, false);
  }

  handleOpen.saveHeldOpen = saveHeldOpen;
  return handleOpen;
}
