// The frame the Create and Open workflows run their work in, in one place:
// the view's status line, its progress bar, the window's status bar as the
// workflow drives it, the failure text, the activity log's line, and the
// step to the next task between the steps that finish a workflow.
import { setBtnBusy } from '../feedback/busy-button.js';
import { toast } from '../feedback/toast.js';
import { setStatus } from '../frame/status-bar.js';
import { formatDate } from '../i18n/format.js';
import { t } from '../i18n/i18n.js';
import { addActivityEntry } from '../../store/activity-store.js';

// ---- The status line of a workflow view (`win-status`): neutral, success or error.
const LOOKS = { success: 'is-success', error: 'is-error' };

export function setStatusLine(line, text, look = '') {
  if (!line) return;
  line.textContent = text;
  line.classList.remove('is-success', 'is-error');
  if (LOOKS[look]) line.classList.add(LOOKS[look]);
}

// Whether the user sees the line now: its view is the one shown and the line
// lies within the window. A result the line shows is toasted only where it
// does not (the user moved to another view, or scrolled it away), so it is
// shown once, never twice with the toast over the line it repeats.
export function lineInSight(line) {
  if (!line?.isConnected) return false;
  const view = line.closest('.win-view');
  if (view && !view.classList.contains('is-active')) return false;
  const box = line.getBoundingClientRect();
  return box.height > 0 && box.bottom > 0 && box.top < (globalThis.innerHeight ?? 0);
}

// ---- A workflow's progress bar: shown at its first step, hidden 500 ms
// after the run ends. The bar keeps its width until the next run sets it.
export const PROGRESS_HIDE_DELAY_MS = 500;

export function createProgress(track, bar) {
  let hideTimer = null;
  return {
    start(percent) {
      // A run that starts inside the previous run's 500 ms must stay visible.
      clearTimeout(hideTimer);
      hideTimer = null;
      this.set(percent);
      track?.classList.remove('is-hidden');
    },
    set(percent) {
      if (bar) bar.style.width = `${percent}%`;
    },
    hideLater() {
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => {
        hideTimer = null;
        track?.classList.add('is-hidden');
      }, PROGRESS_HIDE_DELAY_MS);
    },
  };
}

// ---- The window status bar as a workflow drives it: busy while it runs;
// done and back to ready 2500 ms later; or error and back to ready 3000 ms
// later. A later operation does not cancel an earlier one's return to ready.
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

// ---- What a failed Create or Open shows: a full disk or quota in the
// user's words (the browser words it in English, e.g. a scratch file's
// write: "The disk is full."), else the failure's own message, already worded.
export function failureMessage(error) {
  if (error?.name === 'QuotaExceededError') return t('error.noSpace');
  if (error && typeof error.message === 'string' && error.message !== '') return error.message;
  return String(error);
}

// ---- The activity log's line for an action just completed: the moment,
// fixed in the interface language in force now, then the message, already
// translated. The Activity view follows the log's changes and redraws by itself.
export function logActivity(message) {
  addActivityEntry(`${formatDate(new Date())} - ${message}`);
}

// ---- Resolves on a task of its own, so that the page's timers and a
// rendering update may run before what follows: the steps that finish a
// workflow (summary, share link, activity log, status, toast) each change a
// different part of the page, and run back to back in one task they held the
// page's event loop for all of them and the frame after. A message, not a
// timer: timers can be held (a page in the background, a test's paused
// clock), and the workflow would wait with them.
export function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// ---- The run itself: status line, status bar, button and progress busy
// from `startAt`; a failure shown with its own message in the status line
// (and a toast where that line is out of sight), the status bar in error;
// afterwards the button freed and the progress hidden. Resolves whether the
// work succeeded.
let running = 0;

// Whether a Create or an Open is under way in this window.
export function workflowRunning() {
  return running > 0;
}

export async function runWorkflow({ statusLine, button, progress, busyText, startAt }, work) {
  running += 1;
  setStatusLine(statusLine, busyText);
  statusBarBusy();
  setBtnBusy(button, true);
  progress.start(startAt);
  try {
    await work();
    return true;
  } catch (error) {
    const message = failureMessage(error);
    setStatusLine(statusLine, message, 'error');
    statusBarError();
    if (!lineInSight(statusLine)) toast(message, 'error');
    return false;
  } finally {
    running -= 1;
    setBtnBusy(button, false);
    progress.hideLater();
  }
}
