// Short notices in the toast column; each removes itself after its time.
import { createIcon } from './icon.js';

export const TOAST_DEFAULT_MS = 3200;
const FADE_MS = 200;
const ICON_BY_TYPE = { success: 'success', error: 'error' };

export function toast(message, type = 'info', duration = TOAST_DEFAULT_MS) {
  const root = document.getElementById('toastRoot');
  if (!root) return;
  const item = document.createElement('div');
  item.className = `win-toast is-${type}`;
  const text = document.createElement('span');
  text.className = 'win-toast__text';
  text.textContent = String(message ?? '');
  item.append(createIcon(ICON_BY_TYPE[type] ?? 'info', 'win-toast__icon'), text);
  // The column is a polite live region (see the markup): what is appended to
  // it is read out, which a role set on a toast that arrives with its text is not.
  root.append(item);
  setTimeout(() => {
    item.classList.add('is-leaving');
    setTimeout(() => item.remove(), FADE_MS);
  }, duration);
}
