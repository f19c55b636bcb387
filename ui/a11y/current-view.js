// Marks the current view's entries, in the navigation and in the compact
// view switcher, with aria-current. It follows the views' own is-active
// class, whoever switched them (navigation, shortcuts, search, drops, links).
const ENTRIES = '.win-nav__item[data-view], .win-view-menu__item[data-view]';

function markCurrentView() {
  const current = document.querySelector('.win-view.is-active')?.dataset.view;
  for (const entry of document.querySelectorAll(ENTRIES)) {
    if (entry.dataset.view === current) entry.setAttribute('aria-current', 'page');
    else entry.removeAttribute('aria-current');
  }
}

export function followCurrentView() {
  const observer = new MutationObserver(markCurrentView);
  for (const view of document.querySelectorAll('.win-view[data-view]')) {
    observer.observe(view, { attributes: true, attributeFilter: ['class'] });
  }
  markCurrentView();
}
