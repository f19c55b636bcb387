// The hidden file input through which the desktop host hands the page the
// files dropped on the window or given on the command line: the host answers
// its chooser request with those files at once, so the page gets the same
// disk-backed File objects a chosen file gives (nothing is read until the
// page reads it).
import { HOST_FILES_INPUT_ID } from './protocol.js';

// Long enough for a web process busy for a moment; the host answers at once.
const TAKE_TIMEOUT_MS = 10_000;

// The hidden input the host answers with dropped and given files: several
// files and no accept list, unlike every input of the views, which is how
// the host tells its request from theirs.
export function hostFilesInput(page = document) {
  let input = page.getElementById(HOST_FILES_INPUT_ID);
  if (!input) {
    input = page.createElement('input');
    Object.assign(input, { id: HOST_FILES_INPUT_ID, type: 'file', multiple: true, hidden: true, tabIndex: -1 });
    input.setAttribute('aria-hidden', 'true');
    page.body.append(input);
  }
  return input;
}

// Asks the host for the files it just announced, as the disk-backed Files of
// `input` (nothing is read until someone reads them). The click has to come
// while the page handles the announcement: the host's script counts as the
// user's gesture, and the host has armed its chooser answer with those files.
// Resolves [] when no answer comes, and null when a later take replaced it
// (a second drop before the first one's answer).
const pendingTakes = new WeakMap(); // input -> the finish of its pending take
export function takeHostFiles(input, timeoutMs = TAKE_TIMEOUT_MS) {
  pendingTakes.get(input)?.(null);
  return new Promise((resolve) => {
    const finish = (files) => {
      clearTimeout(timer);
      input.removeEventListener('change', changed);
      input.removeEventListener('cancel', cancelled);
      if (pendingTakes.get(input) === finish) pendingTakes.delete(input);
      resolve(files);
    };
    pendingTakes.set(input, finish);
    const changed = () => finish([...(input.files ?? [])]);
    const cancelled = () => finish([]);
    input.addEventListener('change', changed);
    input.addEventListener('cancel', cancelled);
    const timer = setTimeout(cancelled, timeoutMs);
    // The same files again would fire no change event.
    input.value = '';
    input.click();
  });
}
