// The status line of a workflow view (`win-status`): neutral, success or error.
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
