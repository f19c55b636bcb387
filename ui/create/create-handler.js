// Create vault: validate, seal, show the summary, keep the vault in the store
// when asked, show the share link, keep the vault recap, offer the download.
import { t, getLanguage } from '../i18n/i18n.js';
import { encryptVault } from '../../engine/crypto.js';
import { getSelectedKeyLength } from '../../engine/security-levels.js';
import { createSaveName, toStoredRecord, nowIso, vaultFileContent } from '../../engine/vault-format.js';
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
import { displayText } from '../feedback/display-text.js';

// The last created vault as Download .vault saves it: the compact JSON's
// bytes, typed application/json.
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

export function createCreateHandler(page = document) {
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
      progress.set(55);
      checkSealSize(file, getLanguage());
      const doc = await encryptVault(file, password, {
        expiresAt,
        maxOpens: getSelectedMaxOpens(),
        keyLength: getSelectedKeyLength(),
      });
      progress.set(85);
      currentVaultBlob = vaultFileContent(doc);
      currentVaultName = createSaveName(doc);
      // The summary and the recap read the document's description and rules;
      // its sealed content already lives in currentVaultBlob, and keeping a
      // second copy of a large file's Base64 for the window's life would
      // only take memory.
      const described = { ...doc };
      delete described.ciphertext;
      renderVaultSummary(described, page);

      // The File manager follows the store and redraws on its own.
      if (el('saveToFileManager')?.checked) await dbPut(toStoredRecord(doc, nowIso()));

      const link = buildShareLink(doc.id);
      showShareLink(link, page);
      setLastVault({ doc: described, password, link });
      if (downloadBtn) downloadBtn.disabled = false;
      if (pdfBtn) pdfBtn.disabled = false;

      progress.set(100);
      const success = t('create.success');
      setStatusLine(statusLine, clamped ? `${success} ${t('create.expiryClamped')}` : success, 'success');
      statusBarDone();
      logActivity(t('activity.created', { file: displayText(doc.fileName) }));
      toast(success, 'success');
    });
  };
}
