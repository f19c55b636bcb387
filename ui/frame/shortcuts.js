// Ctrl+N, Ctrl+O and Ctrl+F, anywhere in the page, dialogs and fields included.
import { switchView, activeViewTitle } from './views.js';

// Whether the element is drawn at all (not inside a hidden view, a collapsed
// title bar search, a closed panel).
const drawn = (element) => Boolean(element) && element.getClientRects().length > 0;

// After a switch by keys, a focus left behind in the view that was hidden
// moves to the new view's title, so Tab goes on inside the view shown.
function enter(view) {
  switchView(view);
  if (!drawn(document.activeElement) || document.activeElement === document.body) activeViewTitle()?.focus();
}

// The title bar's search where it is drawn; in the one-column layout, which
// hides it, the File manager's own search field (never a hidden field, whose
// focus would fail and leave the typing in the field that had it).
function focusSearch() {
  const titleBar = document.getElementById('globalSearch');
  if (drawn(titleBar)) {
    titleBar.focus();
    return;
  }
  switchView('filemanager');
  document.getElementById('fmSearch')?.focus();
}

const ACTIONS = {
  n: () => enter('create'),
  o: () => enter('open'),
  f: focusSearch,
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
