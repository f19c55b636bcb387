// Create vault: validate, seal, show the summary, keep the vault in the store
// when asked, show the share link, keep the vault recap, offer the download.
import { t, getLanguage } from '../i18n/i18n.js';
import { getSelectedKeyLength } from '../../engine/security-levels.js';
import { createSaveName, toStoredRecord, nowIso } from '../../engine/vault-format.js';
import { withCiphertext } from '../../engine/vault-jobs.js';
import { dbPut } from '../../store/vault-store.js';
import { toast } from '../feedback/index.js';
import { buildShareLink } from '../../engine/share-link.js';
import { readClampedExpiry } from './expiry-field.js';
import { setLastVault } from '../../store/last-vault.js';
import { getSelectedMaxOpens } from './max-opens.js';
import { checkSealSize } from '../workflow/size-limits.js';
import { createProgress } from '../workflow/progress.js';
import { showShareLink } from './share-panel.js';
import { setStatusLine } from '../workflow/status-line.js';
import { renderVaultSummary } from './vault-summary.js';
import { logActivity } from '../workflow/log-activity.js';
import { statusBarDone } from '../workflow/workflow-status.js';
import { runWorkflow } from '../workflow/workflow-run.js';
import { runVaultJob } from '../workflow/vault-job-frame.js';
import { isStoreFull } from '../workflow/store-full.js';
import { displayText } from '../feedback/display-text.js';

// The bar's share of each stage of the sealing job.
const STAGES = { reading: [30, 50], sealing: [50, 70], encoding: [70, 90] };

// The last created vault as Download .vault saves it: a Blob of the compact
// JSON text in pieces, typed application/json.
let currentVaultBlob = null;
let currentVaultName = '';

export function getCurrentVaultDownload() {
  return currentVaultBlob ? { blob: currentVaultBlob, name: currentVaultName } : null;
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
    const file = el('fileInput')?.files?.[0] ?? null;
    const password = el('password')?.value ?? '';
    const confirm = el('confirmPassword')?.value ?? '';

    // Reset. The Share panel keeps the last successful link; the PDF Recap
    // view follows the last vault, and hides its link with it.
    if (downloadBtn) downloadBtn.disabled = true;
    if (pdfBtn) pdfBtn.disabled = true;
    setLastVault(null);

    const invalid = validationError(file, password, confirm);
    if (invalid) {
      setStatusLine(statusLine, t(invalid), 'error');
      return;
    }

    const frame = { statusLine, button: createBtn, progress, busyText: t('create.encrypting'), startAt: 30 };
    await runWorkflow(frame, async () => {
      const { expiresAt, clamped } = readClampedExpiry(Date.now());
      checkSealSize(file, getLanguage());
      const options = { expiresAt, maxOpens: getSelectedMaxOpens(), keyLength: getSelectedKeyLength() };
      const jobFrame = { progress, cancelButton: el('cancelCreateBtn'), stages: STAGES, startJob };
      // doc: the document with its ciphertext as a Blob of its text; vault:
      // the .vault file.
      const { doc, vault } = await runVaultJob(jobFrame, (job) => job.call('seal', { file, password, options }));
      currentVaultBlob = vault;
      currentVaultName = createSaveName(doc);
      // The summary and the recap read the document's description and rules;
      // its sealed content already lives in the .vault Blob.
      const described = { ...doc };
      delete described.ciphertext;
      renderVaultSummary(described, page);

      // The File manager follows the store and redraws on its own. A vault
      // the store cannot keep (quota, memory) is still ready to download.
      let notKept = false;
      if (el('saveToFileManager')?.checked) {
        try {
          const text = await doc.ciphertext.text().catch(() => {
            throw new RangeError('the ciphertext is too long for one text');
          });
          const record = toStoredRecord(withCiphertext(doc, text), nowIso());
          await dbPut(record);
        } catch (error) {
          if (!isStoreFull(error)) throw error;
          notKept = true;
        }
      }

      const link = buildShareLink(doc.id);
      showShareLink(link, page);
      setLastVault({ doc: described, password, link });
      if (downloadBtn) downloadBtn.disabled = false;
      if (pdfBtn) pdfBtn.disabled = false;

      progress.set(100);
      const success = notKept ? `${t('create.success')} ${t('create.notKept')}` : t('create.success');
      setStatusLine(statusLine, clamped ? `${success} ${t('create.expiryClamped')}` : success, 'success');
      statusBarDone();
      logActivity(t('activity.created', { file: displayText(doc.fileName) }));
      toast(success, 'success');
    });
  };
}
