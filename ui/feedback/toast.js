// Short notices in the toast column; each removes itself after its time.
import { createIcon } from './icon.js';

export const TOAST_DEFAULT_MS = 3200;
const FADE_MS = 200;
const ICON_BY_TYPE = { success: 'success', error: 'error' };

// `options.action` ({ id, label, run }) adds a button; such a toast stays
// until its action succeeds (run resolves true) or its close button is
// pressed. Returns { close } (nothing without a toast column).
export function toast(message, type = 'info', duration = TOAST_DEFAULT_MS, options = {}) {
  const root = document.getElementById('toastRoot');
  if (!root) return undefined;
  const item = document.createElement('div');
  item.className = `win-toast is-${type}`;
  const text = document.createElement('span');
  text.className = 'win-toast__text';
  text.textContent = String(message ?? '');
  item.append(createIcon(ICON_BY_TYPE[type] ?? 'info', 'win-toast__icon'), text);
  const close = () => {
    item.classList.add('is-leaving');
    setTimeout(() => item.remove(), FADE_MS);
  };
  const { action } = options;
  if (action) {
    item.classList.add('has-action');
    const run = document.createElement('button');
    run.type = 'button';
    run.className = 'win-btn win-btn--accent win-toast__action';
    run.dataset.action = action.id;
    run.textContent = action.label;
    run.addEventListener('click', async () => {
      run.disabled = true;
      try {
        if (await action.run()) close();
      } finally {
        run.disabled = false;
      }
    });
    const dismiss = document.createElement('button');
    dismiss.type = 'button';
    dismiss.className = 'win-toast__close';
    dismiss.dataset.action = 'close';
    dismiss.setAttribute('aria-label', action.closeLabel ?? '×');
    dismiss.textContent = '×';
    dismiss.addEventListener('click', close);
    item.append(run, dismiss);
  } else {
    setTimeout(close, duration);
  }
  // The column is a polite live region (see the markup): what is appended to
  // it is read out, which a role set on a toast that arrives with its text is not.
  root.append(item);
  return { close };
}
