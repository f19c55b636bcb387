// Drawing the File manager: counters, search, sort, empty states and cards.
// Every render reads the descriptive members of every record afresh (never
// their ciphertexts). The list last read stays in memory: a search, a sort,
// a language switch or entering the view draws from it at once, and the read
// that follows draws again only if the store holds something else (another
// window may have written). A change written here forgets it. The draw
// started last is the one that shows: an earlier one still adding cards
// stops.
import { t } from '../i18n/i18n.js';
import { dbCountVaults, dbGetAllCards } from '../../store/vault-store.js';
import { sameRecordLists, visibleRecords } from './fm-list.js';
import { fmState } from './fm-state.js';
import { buildVaultCard, currentCardTexts } from './fm-card.js';
import {
  screenfulOfCards,
  firstBatchSize,
  FIRST_REST_BATCH,
  nextBatchSize,
  CARDS_PER_BLOCK,
  afterNextFrame,
} from './fm-batches.js';

const byId = (id) => document.getElementById(id);

// Counts renders and draws; a render or draw whose number is no longer the
// latest is stale.
let generation = 0;
let drawing = 0;

// The records as last read from the store, or null once the store changed.
let knownRecords = null;

// The draw still adding cards: its list and a way to add its next batch now.
let pendingDraw = null;

const COUNTERS = ['fmCount', 'statusFileCount'];

function showCount(total) {
  for (const id of COUNTERS) {
    const node = byId(id);
    if (node) node.textContent = String(total);
  }
}

const shownCounts = () => COUNTERS.map((id) => byId(id)?.textContent);

// What the counters showed before a store count went up ahead of its listing
// read; null while they show what a read settled. Kept across renders: a
// render started while an early count is up must not take that count for
// what was there before.
let countsBeforeEarlyCount = null;

function showEarlyCount(total) {
  countsBeforeEarlyCount ??= shownCounts();
  showCount(total);
}

function settleCounts(total) {
  countsBeforeEarlyCount = null;
  showCount(total);
}

function takeBackEarlyCount() {
  const texts = countsBeforeEarlyCount;
  countsBeforeEarlyCount = null;
  if (!texts) return;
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

function cardsOf(records, from, to, now, texts) {
  const cards = document.createDocumentFragment();
  for (let i = from; i < to; i += 1) cards.append(buildVaultCard(records[i], now, texts));
  return cards;
}

// Cards go into a list of their own inside the grid (the grid hides itself
// while :empty, and WebKit restyles every descendant of such an element on
// any change to its children), in blocks of CARDS_PER_BLOCK (filemanager.css).
// `add(to)` appends the cards up to index `to`.
function cardList(records, now, texts) {
  const list = document.createElement('div');
  list.className = 'win-fm-cards';
  let block = null;
  let at = 0;
  const add = (to) => {
    while (at < to) {
      if (!block || block.childElementCount === CARDS_PER_BLOCK) {
        block = document.createElement('div');
        block.className = 'win-fm-block';
        list.append(block);
      }
      const end = Math.min(to, at + CARDS_PER_BLOCK - block.childElementCount);
      block.append(cardsOf(records, at, end, now, texts));
      at = end;
    }
  };
  return { list, add, drawn: () => at };
}

// How far the user has scrolled into a grid that is shown and filled, so a
// redraw after a rename or a delete covers the place the user is looking at.
function scrolledIntoGrid(grid) {
  if (!grid.firstElementChild) return 0;
  return grid.closest('.win-main')?.scrollTop ?? 0;
}

// Draws `records` as the search and order ask: the cards covering the place
// in view at once, the rest a batch per frame.
async function drawRecords(records) {
  const mine = ++drawing;
  pendingDraw = null;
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
  const cards = cardList(shown, Date.now(), currentCardTexts());
  cards.add(firstBatchSize(shown.length, scrolledIntoGrid(grid)));
  grid.replaceChildren(cards.list);
  let size = FIRST_REST_BATCH;
  const addBatch = () => cards.add(Math.min(shown.length, cards.drawn() + size));
  pendingDraw = { list: cards.list, addBatch };
  while (cards.drawn() < shown.length) {
    const started = performance.now();
    await afterNextFrame();
    if (mine !== drawing) return;
    addBatch();
    size = nextBatchSize(size, performance.now() - started);
  }
  pendingDraw = null;
}

// Tab on the last card drawn while the rest is still to come: the next batch
// goes in now, so the focus moves on to the next card instead of leaving the
// list.
export function drawPastCard(card) {
  if (pendingDraw && card && pendingDraw.list.lastElementChild?.lastElementChild === card) pendingDraw.addBatch();
}

// The count comes first from the store's own count, which answers long
// before every record is read (10,000 records), unless the list read has
// already settled.
function countFirst(mine, settled) {
  dbCountVaults().then(
    (total) => {
      if (mine === generation && !settled()) showEarlyCount(total);
    },
    () => {},
  );
}

// `storeChanged`: the store was written here since the last read, so what
// is in memory is not drawn.
export async function renderFileManager({ storeChanged = false } = {}) {
  const mine = ++generation;
  if (storeChanged) knownRecords = null;
  const drawnFromMemory = knownRecords;
  let settled = false;
  countFirst(mine, () => settled);
  let records;
  try {
    if (drawnFromMemory) {
      drawRecords(drawnFromMemory);
      // Taking the read's answers costs the page's thread (10,000 records:
      // a second in the software-rendered host): the read waits until the
      // cards drawn from memory are on screen. An empty list has none.
      if (drawnFromMemory.length > 0) {
        await afterNextFrame();
        if (mine !== generation) return;
      }
    }
    records = await dbGetAllCards();
  } catch {
    // An unreadable store changes nothing on screen: a count already shown
    // from the store's count is taken back.
    settled = true;
    if (mine === generation) takeBackEarlyCount();
    return;
  }
  settled = true;
  if (mine !== generation) return;
  settleCounts(records.length);
  knownRecords = records;
  if (drawnFromMemory && sameRecordLists(drawnFromMemory, records)) return;
  await drawRecords(records);
}

// Entering the view first shows what the grid held while hidden. With no
// list in memory to draw at once, only the first screenful of it is kept, so
// the frame drawn while the store is read does not style and lay out a
// thousand cards about to be replaced.
export function enterFileManager() {
  const list = byId('fmGrid')?.firstElementChild;
  const firstDropped = knownRecords ? null : list?.querySelectorAll('.win-fm-card')[screenfulOfCards()];
  if (firstDropped) {
    const dropped = document.createRange();
    dropped.setStartBefore(firstDropped);
    dropped.setEndAfter(list.lastElementChild);
    dropped.deleteContents();
  }
  return renderFileManager();
}
