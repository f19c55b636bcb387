// The status bar's state dot and text.
export function setStatus(state, text) {
  const dot = document.getElementById('statusDot');
  if (dot) {
    dot.classList.remove('is-busy', 'is-error');
    if (state === 'busy') dot.classList.add('is-busy');
    else if (state === 'error') dot.classList.add('is-error');
  }
  const label = document.getElementById('statusText');
  if (label) label.textContent = String(text ?? '');
}
