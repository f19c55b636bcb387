// Drawing the File manager: counters, search, sort, empty states and cards.
// Every render reads the whole store afresh; the last render to finish is
// what shows.
import { t } from '../i18n/i18n.js';
import { dbGetAll } from '../../store/vault-store.js';
import { visibleRecords } from './fm-list.js';
import { fmState } from './fm-state.js';
import { buildVaultCard, currentCardTexts } from './fm-card.js';

const byId = (id) => document.getElementById(id);

function showCount(total) {
  for (const id of ['fmCount', 'statusFileCount']) {
    const node = byId(id);
    if (node) node.textContent = String(total);
  }
}

function showEmpty(grid, empty, searching) {
  grid.replaceChildren();
  byId('fmEmptyTitle').textContent = t(searching ? 'fm.noResults' : 'fm.emptyTitle');
  byId('fmEmptyText').textContent = searching ? '' : t('fm.emptyText');
  empty.classList.remove('is-hidden');
}

export async function renderFileManager() {
  let records;
  try {
    records = await dbGetAll();
  } catch {
    // An unreadable store changes nothing on screen.
    return;
  }
  showCount(records.length);
  const grid = byId('fmGrid');
  const empty = byId('fmEmpty');
  if (!grid || !empty) return;
  const term = fmState.searchTerm;
  const shown = visibleRecords(records, term, fmState.sortMode);
  if (shown.length === 0) {
    showEmpty(grid, empty, term !== '');
    return;
  }
  empty.classList.add('is-hidden');
  const now = Date.now();
  const texts = currentCardTexts();
  const cards = document.createDocumentFragment();
  for (const record of shown) cards.append(buildVaultCard(record, now, texts));
  grid.replaceChildren(cards);
}
