// The Open view: drop zone, the open handler and Download content.
import { t, onLanguageApplied } from '../i18n/i18n.js';
import { downloadBlob } from '../saveout/index.js';
import { switchView } from '../frame/index.js';
import { setupDropzone, setInputFile } from '../workflow/dropzone.js';
import { setStatusLine } from '../workflow/workflow-frame.js';
import { keepWhileReading } from '../workflow/scratch-files.js';
import { createOpenHandler, getCurrentDecrypted, hasHeldOpen } from './open-handler.js';

// Shows the Open view with `file` as its chosen vault; the user types the password.
export function startOpenWith(file, page = document) {
  switchView('open');
  const input = page.getElementById('vaultInput');
  if (input) setInputFile(input, file);
  // The password is all that is left to type.
  page.getElementById('unlockPassword')?.focus();
}

export function initOpenView(page = document) {
  const el = (id) => page.getElementById(id);
  setupDropzone(el('dropzoneOpen'), el('vaultInput'), el('openFileName'));
  const handleOpen = createOpenHandler(page);
  el('openVaultBtn')?.addEventListener('click', handleOpen);
  el('downloadOpenBtn')?.addEventListener('click', () => {
    // In the desktop app: the counted open the host still holds, saved without another open.
    if (hasHeldOpen()) return void handleOpen.saveHeldOpen();
    const recovered = getCurrentDecrypted();
    // Content in its scratch file stays there until the save has read it.
    if (recovered) keepWhileReading(recovered.blob, downloadBlob(recovered.blob, recovered.name));
  });
  // The language pass puts the ready text back; the look goes back to neutral.
  // The binary-content notice of the preview follows the language as well.
  onLanguageApplied(() => {
    setStatusLine(el('openStatus'), t('open.ready'));
    const notice = el('openPreview')?.querySelector('.win-open-preview__binary');
    if (notice) notice.textContent = t(notice.dataset.noticeKey ?? 'open.binary');
  });
}
