// The window status bar as a workflow drives it: busy while it runs; done and
// back to ready 2500 ms later; or error and back to ready 3000 ms later. A
// later operation does not cancel an earlier one's return to ready.
import { t } from '../i18n/i18n.js';
import { setStatus } from '../frame/index.js';

export const READY_AFTER_DONE_MS = 2500;
export const READY_AFTER_ERROR_MS = 3000;

const backToReady = () => setStatus('', t('status.ready'));

export function statusBarBusy() {
  setStatus('busy', t('status.busy'));
}

// Back to ready at once: the user stepped back (a dismissed dialog).
export function statusBarReady() {
  backToReady();
}

export function statusBarDone() {
  setStatus('', t('status.done'));
  setTimeout(backToReady, READY_AFTER_DONE_MS);
}

export function statusBarError() {
  setStatus('error', t('status.error'));
  setTimeout(backToReady, READY_AFTER_ERROR_MS);
}
