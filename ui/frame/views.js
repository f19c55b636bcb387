// The five views and the navigation: exactly one view and its item active.
export const VIEW_NAMES = ['create', 'open', 'filemanager', 'pdf', 'activity'];

const viewHooks = new Map();

// Registers work to run each time a view is entered (also when it is
// entered again while already shown), e.g. a list redraw.
export function onViewShown(viewName, fn) {
  if (!viewHooks.has(viewName)) viewHooks.set(viewName, []);
  viewHooks.get(viewName).push(fn);
}

export function switchView(viewName) {
  for (const view of document.querySelectorAll('.win-view[data-view]')) {
    view.classList.toggle('is-active', view.dataset.view === viewName);
  }
  for (const item of document.querySelectorAll('.win-nav__item[data-view]')) {
    item.classList.toggle('is-active', item.dataset.view === viewName);
  }
  for (const hook of viewHooks.get(viewName) ?? []) hook();
}

// The active view's title, made focusable from script, so a keyboard user's
// next Tab starts at the top of the view.
export function activeViewTitle() {
  const title = document.querySelector('.win-view.is-active .win-page-title');
  if (title && !title.hasAttribute('tabindex')) title.tabIndex = -1;
  return title;
}

export function currentView() {
  return document.querySelector('.win-view.is-active')?.dataset.view ?? null;
}

export function initNavigation() {
  for (const item of document.querySelectorAll('.win-nav__item[data-view]')) {
    item.addEventListener('click', () => switchView(item.dataset.view));
  }
}
