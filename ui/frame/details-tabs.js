// The details pane's tabs: the clicked tab and its panel become the only active ones.
export function selectDetailsPanel(panelName) {
  for (const tab of document.querySelectorAll('.win-details__tab[data-panel]')) {
    tab.classList.toggle('is-active', tab.dataset.panel === panelName);
  }
  for (const panel of document.querySelectorAll('.win-details__panel[data-panel]')) {
    panel.classList.toggle('is-active', panel.dataset.panel === panelName);
  }
}

export function initDetailsTabs() {
  for (const tab of document.querySelectorAll('.win-details__tab[data-panel]')) {
    tab.addEventListener('click', () => selectDetailsPanel(tab.dataset.panel));
  }
}
