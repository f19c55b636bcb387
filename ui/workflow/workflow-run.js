// The frame the Create and Open workflows run their work in: status line,
// status bar, button and progress busy from `startAt`; a failure shown with
// its own message in the status line and an error toast, the status bar in
// error; afterwards the button freed and the progress hidden.
import { toast, setBtnBusy } from '../feedback/index.js';
import { setStatusLine } from './status-line.js';
import { statusBarBusy, statusBarError } from './workflow-status.js';
import { failureMessage } from './failure-text.js';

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
  } catch (error) {
    const message = failureMessage(error);
    setStatusLine(statusLine, message, 'error');
    statusBarError();
    toast(message, 'error');
  } finally {
    running -= 1;
    setBtnBusy(button, false);
    progress.hideLater();
  }
}
