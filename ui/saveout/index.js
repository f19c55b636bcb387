// Saving files out, wired to the page: the host bridge when the page runs in
// the desktop host, browser downloads otherwise (and the browser's save
// picker for large content, where it has one).
import { toast } from '../feedback/index.js';
import { t } from '../i18n/i18n.js';
import * as saveOut from './save-out.js';
import { watchDownload } from '../host/download-watch.js';

export { NO_HOST, NOT_SAVED, findHostBridge } from './save-out.js';
export { proposedSaveName } from './save-name.js';

// Hands in-memory bytes to the browser's downloads under a suggested name,
// releasing the temporary address right after the download has started.
// Inside the host, whose downloads report their end into the page, returns
// the promise of that report; in a plain browser null (nothing to learn).
function startBrowserDownload(content, fileName) {
  const blob = saveOut.contentBlob(content);
  const url = URL.createObjectURL(blob);
  const arrival = saveOut.findHostBridge(globalThis) ? watchDownload(globalThis, url) : null;
  try {
    const anchor = document.createElement('a');
    anchor.href = url;
    anchor.download = fileName;
    anchor.style.display = 'none';
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
  return arrival;
}

export const pageSaveEnv = {
  bridge: () => saveOut.findHostBridge(globalThis),
  toast,
  // Inside the host, alert is the host's non-blocking message box.
  showMessage: (text) => globalThis.alert(text),
  warn: (...args) => console.warn(...args),
  startDownload: startBrowserDownload,
  savePicker: () =>
    typeof globalThis.showSaveFilePicker === 'function' ? globalThis.showSaveFilePicker.bind(globalThis) : null,
  text: t,
};

export function downloadBlob(content, fileName) {
  return saveOut.downloadBlob(content, fileName, pageSaveEnv);
}

export function saveBlobNative(content, fileName) {
  return saveOut.saveBlobNative(content, fileName, pageSaveEnv);
}

export function legacyAnchorDownload(content, fileName) {
  return saveOut.legacyAnchorDownload(content, fileName, pageSaveEnv);
}
