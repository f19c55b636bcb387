// Marks the current view's entries, in the navigation and in the compact
// view switcher, with aria-current. It follows the views' own is-active
// class, whoever switched them (navigation, shortcuts, search, drops, links).
// The switcher's button is described by the current view's name (a screen
// reader says nothing of aria-current), so leaving the switcher tells which
// view it chose. The name is a drawn status line (viewMenuCurrent): Orca
// reads a description anew only from such an element once it has read it.
import { onLanguageApplied } from '../i18n/i18n.js';

const ENTRIES = '.win-nav__item[data-view], .win-view-menu__item[data-view]';

export function markCurrentView() {
  const current = document.querySelector('.win-view.is-active')?.dataset.view;
  for (const entry of document.querySelectorAll(ENTRIES)) {
    if (entry.dataset.view === current) entry.setAttribute('aria-current', 'page');
    else entry.removeAttribute('aria-current');
  }
  const name = document.getElementById('viewMenuCurrent');
  const entry = document.querySelector(`.win-view-menu__item[data-view="${current}"]`);
  if (name) name.textContent = entry?.textContent.trim() ?? '';
}

export function followCurrentView() {
  const observer = new MutationObserver(markCurrentView);
  for (const view of document.querySelectorAll('.win-view[data-view]')) {
    observer.observe(view, { attributes: true, attributeFilter: ['class'] });
  }
  onLanguageApplied(markCurrentView);
  markCurrentView();
}
