// Ctrl+N, Ctrl+O and Ctrl+F, anywhere in the page, dialogs and fields included.
import { switchView } from './views.js';

const ACTIONS = {
  n: () => switchView('create'),
  o: () => switchView('open'),
  f: () => document.getElementById('globalSearch')?.focus(),
};

export function handleShortcut(event) {
  if (!event.ctrlKey || typeof event.key !== 'string') return;
  const action = ACTIONS[event.key.toLowerCase()];
  if (!action) return;
  event.preventDefault();
  action();
}

export function initShortcuts() {
  // Capture phase, so no field or dialog can keep the keys from us.
  window.addEventListener('keydown', handleShortcut, true);
}
