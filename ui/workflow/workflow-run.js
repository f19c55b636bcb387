// The frame the Create and Open workflows run their work in: status line,
// status bar, button and progress busy from `startAt`; a failure shown with
// its own message in the status line (and a toast where that line is out of
// sight, ui/workflow/status-line.js), the status bar in
// error; afterwards the button freed and the progress hidden.
import { toast, setBtnBusy } from '../feedback/index.js';
import { setStatusLine, lineInSight } from './status-line.js';
import { statusBarBusy, statusBarError } from './workflow-status.js';
import { failureMessage } from './failure-text.js';

export async function runWorkflow({ statusLine, button, progress, busyText, startAt }, work) {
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
    if (!lineInSight(statusLine)) toast(message, 'error');
  } finally {
    setBtnBusy(button, false);
    progress.hideLater();
  }
}
