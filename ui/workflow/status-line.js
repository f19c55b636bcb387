// The status line of a workflow view (`win-status`): neutral, success or error.
const LOOKS = { success: 'is-success', error: 'is-error' };

export function setStatusLine(line, text, look = '') {
  if (!line) return;
  line.textContent = text;
  line.classList.remove('is-success', 'is-error');
  if (LOOKS[look]) line.classList.add(LOOKS[look]);
}
