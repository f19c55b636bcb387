// The details pane's tabs: the clicked tab and its panel become the only active ones.
import { nextIndex } from '../a11y/roving.js';

export function selectDetailsPanel(panelName) {
  for (const tab of document.querySelectorAll('.win-details__tab[data-panel]')) {
    const active = tab.dataset.panel === panelName;
    tab.classList.toggle('is-active', active);
    tab.setAttribute('aria-selected', String(active));
    tab.tabIndex = active ? 0 : -1;
  }
  for (const panel of document.querySelectorAll('.win-details__panel[data-panel]')) {
    panel.classList.toggle('is-active', panel.dataset.panel === panelName);
  }
}

// The strip is one stop for Tab; the arrow keys, Home and End choose a tab,
// as in any tab list.
function onTabKey(event) {
  const tabs = [...document.querySelectorAll('.win-details__tab[data-panel]')];
  const next = nextIndex(event.key, tabs.indexOf(event.target), tabs.length, 'horizontal');
  if (next === null) return;
  event.preventDefault();
  tabs[next].focus();
  selectDetailsPanel(tabs[next].dataset.panel);
}

export function initDetailsTabs() {
  for (const tab of document.querySelectorAll('.win-details__tab[data-panel]')) {
    tab.addEventListener('click', () => selectDetailsPanel(tab.dataset.panel));
    tab.addEventListener('keydown', onTabKey);
  }
}
