// Drawing the File manager: counters, search, sort, empty states and cards.
// Every render reads the descriptive members of every record afresh (never
// their ciphertexts). The render started last is the one that shows: an
// earlier one still reading or still adding cards stops.
import { t } from '../i18n/i18n.js';
import { dbCountVaults, dbGetAllMeta } from '../../store/vault-store.js';
import { visibleRecords } from './fm-list.js';
import { fmState } from './fm-state.js';
import { buildVaultCard, currentCardTexts } from './fm-card.js';
import { screenfulOfCards, firstBatchSize, REST_BATCH_SIZE, afterNextFrame } from './fm-batches.js';

const byId = (id) => document.getElementById(id);

// Counts renders; a render whose number is no longer the latest is stale.
let generation = 0;

const COUNTERS = ['fmCount', 'statusFileCount'];

function showCount(total) {
  for (const id of COUNTERS) {
    const node = byId(id);
    if (node) node.textContent = String(total);
  }
}

const shownCounts = () => COUNTERS.map((id) => byId(id)?.textContent);

function restoreCounts(texts) {
  COUNTERS.forEach((id, i) => {
    const node = byId(id);
    if (node && texts[i] !== undefined) node.textContent = texts[i];
  });
}

function showEmpty(grid, empty, searching) {
  grid.replaceChildren();
  byId('fmEmptyTitle').textContent = t(searching ? 'fm.noResults' : 'fm.emptyTitle');
  byId('fmEmptyText').textContent = searching ? '' : t('fm.emptyText');
  empty.classList.remove('is-hidden');
}

// The cards sit in a list of their own inside the grid, laid out as the
// grid's own items (display: contents). The grid hides itself while :empty,
// and WebKit restyles every descendant of such an element on any change to
// its children: batches appended to the grid itself would restyle all the
// cards already in it, each time.
function newCardList(cards) {
  const list = document.createElement('div');
  list.className = 'win-fm-cards';
  list.append(cards);
  return list;
}

function cardsOf(records, from, to, now, texts) {
  const cards = document.createDocumentFragment();
  for (let i = from; i < to; i += 1) cards.append(buildVaultCard(records[i], now, texts));
  return cards;
}

// How far the user has scrolled into a grid that is shown and filled, so a
// redraw after a rename or a delete covers the place the user is looking at.
function scrolledIntoGrid(grid) {
  if (!grid.firstElementChild) return 0;
  return grid.closest('.win-main')?.scrollTop ?? 0;
}

// The count comes first from the store's own count, which answers long
// before every record is read (10,000 records), unless the list read has
// already settled. Returns what the counters showed before.
function countFirst(mine, settled) {
  const before = shownCounts();
  dbCountVaults().then(
    (total) => {
      if (mine === generation && !settled()) showCount(total);
    },
    () => {},
  );
  return before;
}

export async function renderFileManager() {
  const mine = ++generation;
  let settled = false;
  const countsBefore = countFirst(mine, () => settled);
  let records;
  try {
    records = await dbGetAllMeta();
  } catch {
    // An unreadable store changes nothing on screen: a count already shown
    // from the store's count is taken back.
    settled = true;
    if (mine === generation) restoreCounts(countsBefore);
    return;
  }
  settled = true;
  if (mine !== generation) return;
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
  let at = firstBatchSize(shown.length, scrolledIntoGrid(grid));
  const list = newCardList(cardsOf(shown, 0, at, now, texts));
  grid.replaceChildren(list);
  while (at < shown.length) {
    await afterNextFrame();
    if (mine !== generation) return;
    const to = Math.min(shown.length, at + REST_BATCH_SIZE);
    list.append(cardsOf(shown, at, to, now, texts));
    at = to;
  }
}

// Entering the view first shows what the grid held while hidden. Only the
// first screenful of it is kept, so the frame drawn while the store is read
// does not style and lay out a thousand cards about to be replaced.
export function enterFileManager() {
  const list = byId('fmGrid')?.firstElementChild;
  const firstDropped = list?.children[screenfulOfCards()];
  if (firstDropped) {
    const dropped = document.createRange();
    dropped.setStartBefore(firstDropped);
    dropped.setEndAfter(list.lastElementChild);
    dropped.deleteContents();
  }
  return renderFileManager();
}
