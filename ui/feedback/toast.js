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
  item.setAttribute('role', type === 'error' ? 'alert' : 'status');
  const text = document.createElement('span');
  text.className = 'win-toast__text';
  text.textContent = String(message ?? '');
  item.append(createIcon(ICON_BY_TYPE[type] ?? 'info', 'win-toast__icon'), text);
  root.append(item);
  setTimeout(() => {
    item.classList.add('is-leaving');
    setTimeout(() => item.remove(), FADE_MS);
  }, duration);
}
