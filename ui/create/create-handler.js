// Create vault: validate, seal, show the summary, keep the vault in the store
// when asked, show the share link, keep the vault recap, offer the download.
import { t } from '../i18n/i18n.js';
import { pageCanSeal } from '../../engine/crypto.js';
import { getSelectedKeyLength } from '../../engine/security-levels.js';
import { createSaveName, toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { dbPut } from '../../store/vault-store.js';
import { toast } from '../feedback/index.js';
import { buildShareLink } from '../../engine/share-link.js';
import { readClampedExpiry } from './expiry-field.js';
import { setLastVault } from '../../store/last-vault.js';
import { getSelectedMaxOpens } from './max-opens.js';
import {
  createProgress,
  setStatusLine,
  lineInSight,
  logActivity,
  statusBarDone,
  runWorkflow,
  nextTask,
} from '../workflow/workflow-frame.js';
import { showShareLink } from './share-panel.js';
import { renderVaultSummary } from './vault-summary.js';
import { runVaultJob } from '../workflow/vault-job-frame.js';
import { isStoreFull } from '../workflow/store-full.js';
import { displayText } from '../feedback/display-text.js';
import { chooseTarget, readNamedFile } from '../host/native-vault.js';
import { nativeTokenFor, startNativeJob, worded } from '../host/native-job.js';
import { proposedSaveName } from '../saveout/index.js';
import { keepSealed, sealIntoTarget } from './native-seal.js';
import { releaseScratch, storableCopy } from '../workflow/scratch-files.js';
import { focusAtStart, tellOutcome } from '../a11y/outcome-focus.js';

// The bar's share of each stage of the sealing job.
const STAGES = { reading: [30, 50], sealing: [50, 70], encoding: [70, 90] };
// The same for the host's job: the key, then the bytes sealed and written.
const NATIVE_STAGES = { deriving: [30, 35], writing: [35, 95] };

// The last created vault as Download .vault saves it: content() gives a Blob
// of the compact JSON text (in pieces, typed application/json; a large one
// in its scratch file, `blob`), or the bytes of the .vault the host wrote,
// read back for another copy.
let currentVault = null;

// The next create replaces the last vault: it is no longer on offer.
function dropCurrentVault() {
  releaseScratch(currentVault?.blob);
  currentVault = null;
}

export function getCurrentVaultDownload() {
  return currentVault;
}

// What the user learns of a vault the File manager did not keep: keepSealed's
// answer (true, false or the disk's refusal) and where the .vault stays.
function keptNotice(kept, target) {
  if (kept === true) return '';
  if (typeof kept === 'string') return `${kept} ${t('create.noRoomKeptOnDisk', { path: target })}`;
  return t('create.keptOnDisk', { path: target });
}

function validationError(file, password, confirm) {
  if (!file) return 'create.errorFile';
  if (password === '' || password !== confirm) return 'create.errorPassword';
  if (password.length < 6) return 'create.errorPasswordShort';
  return null;
}

// `startJob`: where the bulk job runs (see runVaultJob); the worker by default.
export function createCreateHandler(page = document, { startJob } = {}) {
  const el = (id) => page.getElementById(id);
  const createBtn = el('createVaultBtn');
  const downloadBtn = el('downloadVaultBtn');
  const pdfBtn = el('downloadRecapPdfBtn');
  const statusLine = el('createStatus');
  const progress = createProgress(el('createProgress'), el('createProgressBar'));

  return async function handleCreate() {
    // The outcome is told where the user waits for it (see tellOutcome):
    // on Download .vault after a success, else on Create.
    const starter = focusAtStart();
    const own = [createBtn, el('cancelCreateBtn')];
    const tell = (succeeded) => tellOutcome({ line: statusLine, starter, own, next: succeeded ? [downloadBtn] : [] });
    const file = el('fileInput')?.files?.[0] ?? null;
    const password = el('password')?.value ?? '';
    const confirm = el('confirmPassword')?.value ?? '';

    // Reset. The Share panel keeps the last successful link; the PDF Recap
    // view follows the last vault, and hides its link with it.
    if (downloadBtn) downloadBtn.disabled = true;
    if (pdfBtn) pdfBtn.disabled = true;
    setLastVault(null);
    dropCurrentVault();

    const invalid = validationError(file, password, confirm);
    if (invalid) {
      setStatusLine(statusLine, t(invalid), 'error');
      tell(false);
      return;
    }

    const token = nativeTokenFor(file);
    const frame = { statusLine, button: createBtn, progress, busyText: t('create.encrypting'), startAt: 30 };
    if (token) {
      const succeeded = await createNatively(frame, file, token, password);
      if (succeeded !== null) tell(succeeded);
      return;
    }
    // Past what this browser can seal in one piece: said before any work.
    if (!pageCanSeal(file.size)) {
      setStatusLine(statusLine, t('error.tooLarge'), 'error');
      tell(false);
      return;
    }
    const succeeded = await runWorkflow(frame, async () => {
      const { expiresAt, clamped } = readClampedExpiry(Date.now());
      const options = { expiresAt, maxOpens: getSelectedMaxOpens(), keyLength: getSelectedKeyLength() };
      const jobFrame = { progress, cancelButton: el('cancelCreateBtn'), stages: STAGES, startJob };
      // doc: the document with its ciphertext as a Blob of its text; vault:
      // the .vault file.
      const { doc, vault } = await runVaultJob(jobFrame, (job) => job.call('seal', { file, password, options }));
      currentVault = { content: async () => vault, name: createSaveName(doc), blob: vault };
      // The summary and the recap read the document's description and rules;
      // its sealed content already lives in the .vault Blob.
      const described = { ...doc };
      delete described.ciphertext;
      renderVaultSummary(described, page);

      // The File manager follows the store and redraws on its own. The store
      // takes the ciphertext as the Blob it is, or a copy of it where it lives
      // in a scratch file (storableCopy). A vault the store cannot keep
      // (quota, disk space, too large to copy) is still ready to download.
      let notKept = false;
      if (el('saveToFileManager')?.checked) {
        const ciphertext = await storableCopy(doc.ciphertext, vault);
        try {
          if (ciphertext) await dbPut(toStoredRecord({ ...doc, ciphertext }, nowIso()));
          else notKept = true;
        } catch (error) {
          if (!isStoreFull(error)) throw error;
          notKept = true;
        }
      }

      await finish(described, password, notKept ? t('create.notKept') : '', clamped);
    });
    tell(succeeded);
  };

  // The summary is shown; the share link, the recap and the downloads follow,
  // then the activity line, then the success. Each on a task of its own (see
  // nextTask): the page's timers and frames go on between them. `notice`:
  // what the user must know beyond the success.
  async function finish(described, password, notice, clamped) {
    await nextTask();
    const link = buildShareLink(described.id);
    showShareLink(link, page);
    setLastVault({ doc: described, password, link });
    if (downloadBtn) downloadBtn.disabled = false;
    if (pdfBtn) pdfBtn.disabled = false;

    await nextTask();
    logActivity(t('activity.created', { file: displayText(described.fileName) }));

    await nextTask();
    progress.set(100);
    const success = notice ? `${t('create.success')} ${notice}` : t('create.success');
    setStatusLine(statusLine, clamped ? `${success} ${t('create.expiryClamped')}` : success, 'success');
    statusBarDone();
    if (!lineInSight(statusLine)) toast(success, 'success');
  }

  // The host seals the named file into the .vault the user chooses first:
  // the save dialog comes with Create, since the host writes only where the
  // user chose and the page never holds the sealed bytes. Resolves whether
  // it succeeded, or null when the user dismissed the dialog (the focus is
  // back where it was, and spoken as the window takes it again).
  async function createNatively(frame, file, token, password) {
    let target;
    try {
      target = await chooseTarget(proposedSaveName(createSaveName({ fileName: file.name })));
    } catch (error) {
      setStatusLine(statusLine, worded(error).message, 'error');
      return false;
    }
    if (typeof target !== 'string' || target === '') {
      setStatusLine(statusLine, t('create.ready'));
      return null;
    }
    return runWorkflow(frame, async () => {
      const { expiresAt, clamped } = readClampedExpiry(Date.now());
      const options = { expiresAt, maxOpens: getSelectedMaxOpens(), keyLength: getSelectedKeyLength() };
      const jobFrame = {
        progress,
        cancelButton: el('cancelCreateBtn'),
        stages: NATIVE_STAGES,
        startJob: startNativeJob,
      };
      // Whether the File manager keeps it, as the box was when the seal began:
      // the host writes the library's copy as it writes the .vault.
      const keep = el('saveToFileManager')?.checked === true;
      const sealed = await runVaultJob(jobFrame, (job) =>
        sealIntoTarget(job, { token, target, file, password, options, keep }),
      );
      const doc = sealed.members;
      const content = () =>
        readNamedFile(sealed.token, { as: 'blob' }).catch((error) => {
          throw worded(error);
        });
      currentVault = { content, name: createSaveName(doc) };
      renderVaultSummary(doc, page);
      // The File manager follows the store and redraws on its own.
      const kept = keep ? await keepSealed(sealed) : true;
      await finish(doc, password, keptNotice(kept, target), clamped);
    });
  }
}
