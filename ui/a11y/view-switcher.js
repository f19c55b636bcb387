// The compact view switcher of the one-column layout: a menu button at the
// start of the title bar opens a panel with the five views and the search.
// A view is chosen through its navigation item, so the switch is the one a
// navigation click makes; the panel's search field types into the title
// bar's search field, which does the rest.
import { nextIndex } from './roving.js';
import { markCurrentView } from './current-view.js';

const COMPACT = '(max-width: 800px)';

export function setupViewSwitcher(button, panel, search) {
  if (!button || !panel) return;
  const isOpen = () => !panel.classList.contains('is-hidden');

  const close = ({ refocus = false } = {}) => {
    if (!isOpen()) return;
    panel.classList.add('is-hidden');
    button.setAttribute('aria-expanded', 'false');
    if (refocus) button.focus();
  };
  const open = () => {
    const globalSearch = document.getElementById('globalSearch');
    if (search && globalSearch) search.value = globalSearch.value;
    panel.classList.remove('is-hidden');
    button.setAttribute('aria-expanded', 'true');
    (panel.querySelector('[aria-current="page"]') ?? panel.querySelector('button'))?.focus();
  };

  button.addEventListener('click', () => (isOpen() ? close() : open()));
  panel.addEventListener('click', (event) => {
    const entry = event.target.closest?.('[data-view]');
    if (!entry) return;
    document.querySelector(`.win-nav__item[data-view="${entry.dataset.view}"]`)?.click();
    // Described by the view now shown before it takes the focus back.
    markCurrentView();
    close({ refocus: true });
  });
  for (const el of [button, panel]) {
    el.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !isOpen()) return;
      event.preventDefault();
      close({ refocus: true });
    });
  }
  // The arrows, Home and End move between the five views, as in a menu.
  panel.addEventListener('keydown', (event) => {
    if (event.target === search) return;
    const entries = [...panel.querySelectorAll('button[data-view]')];
    const next = nextIndex(event.key, entries.indexOf(document.activeElement), entries.length);
    if (next === null) return;
    event.preventDefault();
    entries[next].focus();
  });
  // Focus or a press anywhere else closes the panel.
  panel.addEventListener('focusout', (event) => {
    const to = event.relatedTarget;
    if (to && !panel.contains(to) && to !== button) close();
  });
  document.addEventListener(
    'pointerdown',
    (event) => {
      if (!panel.contains(event.target) && !button.contains(event.target)) close();
    },
    true,
  );
  // Widened past the one-column layout, the panel's button is gone: so is the panel.
  window.matchMedia?.(COMPACT).addEventListener('change', (event) => {
    if (!event.matches) close();
  });

  search?.addEventListener('input', () => {
    const globalSearch = document.getElementById('globalSearch');
    if (!globalSearch) return;
    globalSearch.value = search.value;
    globalSearch.dispatchEvent(new Event('input', { bubbles: true }));
  });
  // Enter leaves the panel for the File manager it has filtered.
  search?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    close();
    document.getElementById('fmSearch')?.focus();
  });
}
