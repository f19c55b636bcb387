// The Create view: drop zone, password feedback, security slider, expiry,
// open-limit chips, the create handler, the downloads and the Share panel.
// The PDF recap is drawn by the PDF Recap view; start-up hands its download in.
import './create.css';
import { t, getLanguage, onLanguageApplied } from '../i18n/i18n.js';
import { toast } from '../feedback/index.js';
import { switchView } from '../frame/index.js';
import { downloadBlob } from '../saveout/index.js';
import { setupDropzone, setInputFile } from '../workflow/dropzone.js';
import { setStatusLine } from '../workflow/workflow-frame.js';
import { keepWhileReading } from '../workflow/scratch-files.js';
import { getLastVault } from '../../store/last-vault.js';
import { createCreateHandler, getCurrentVaultDownload } from './create-handler.js';
import { setupExpiryField } from './expiry-field.js';
import { setupMaxOpensChips } from './max-opens.js';
import { renderPasswordMatch } from './password-match.js';
import { renderPasswordStrength } from './password-strength.js';
import { setupPassphraseGenerator } from './passphrase-generator.js';
import { setupSecurityLevel } from './security-level.js';
import { setupCopyShareLink } from './share-panel.js';
import { renderVaultSummary } from './vault-summary.js';

function wirePasswordFeedback(password, confirm, meter, hint, crackLine) {
  const refreshMatch = () => renderPasswordMatch(hint, password.value, confirm.value, getLanguage());
  // An estimate that fails (it never should) leaves the meter as it was.
  const refreshStrength = () => renderPasswordStrength(meter, password.value, crackLine).catch(() => {});
  password?.addEventListener('input', () => {
    refreshStrength();
    refreshMatch();
  });
  confirm?.addEventListener('input', refreshMatch);
  onLanguageApplied(() => {
    refreshMatch();
    if (password?.value) refreshStrength();
  });
}

// Shows the Create view with `file` as its file, as if it had been dropped on
// the view's drop zone.
export function startCreateWith(file, page = document) {
  switchView('create');
  const input = page.getElementById('fileInput');
  if (input) setInputFile(input, file);
}

// downloadRecapPdf(recap): draws the last vault's PDF recap and downloads it.
export function initCreateView({ downloadRecapPdf }, page = document) {
  const el = (id) => page.getElementById(id);
  setupDropzone(el('dropzone'), el('fileInput'), el('createFileName'));
  wirePasswordFeedback(
    el('password'),
    el('confirmPassword'),
    el('passwordStrength'),
    el('passwordMatchHint'),
    el('passwordCrackTime'),
  );
  const generator = setupPassphraseGenerator(
    {
      button: el('generatePassphraseBtn'),
      count: el('passphraseWords'),
      box: el('passphraseBox'),
      text: el('passphraseText'),
      bits: el('passphraseBits'),
      copyButton: el('copyPassphraseBtn'),
      useButton: el('usePassphraseBtn'),
      password: el('password'),
      confirm: el('confirmPassword'),
    },
    {
      copy: (text) => navigator.clipboard.writeText(text),
      onCopied: () => toast(t('passphrase.copied'), 'success'),
      onCopyFailed: () => toast(t('passphrase.copyFailed'), 'error'),
    },
  );
  // A new language's list: the shown passphrase goes, a new one is asked for.
  onLanguageApplied(() => generator?.hide());
  setupSecurityLevel(el('securityLevel'));
  setupExpiryField(el('expiresAt'));
  setupMaxOpensChips(el('maxOpenSelector'));

  el('createVaultBtn')?.addEventListener('click', createCreateHandler(page));
  el('downloadVaultBtn')?.addEventListener('click', async () => {
    const download = getCurrentVaultDownload();
    if (!download) return;
    let content;
    try {
      content = await download.content();
    } catch {
      toast(t('named.readFailed', { name: download.name }), 'error');
      return;
    }
    // A vault in its scratch file stays there until the save has read it.
    keepWhileReading(content, downloadBlob(content, download.name));
  });
  el('downloadRecapPdfBtn')?.addEventListener('click', () => downloadRecapPdf(getLastVault()));

  // A failed clipboard write shows the link itself, so it can be copied by hand.
  setupCopyShareLink(el('copyShareLinkBtn'), {
    onCopied: () => toast(t('fm.linkCopied'), 'success'),
    onFailed: (link) => toast(link, 'info'),
  });

  // The language pass puts the ready text back in the status line; the look
  // goes back to neutral with it. The summary is drawn again in the new language.
  onLanguageApplied(() => {
    setStatusLine(el('createStatus'), t('create.ready'));
    renderVaultSummary(undefined, page);
  });
}
