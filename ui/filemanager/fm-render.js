// Drawing the File manager: counters, search, sort, empty states and cards.
// Every render reads every record's card afresh (never a ciphertext). The
// list last read stays in memory: a search, a sort, a language switch or
// entering the view draws from it at once, and the read that follows draws
// again only if the store holds something else (another window may have
// written). A change written here forgets it. The grid is windowed
// (fm-window.js): only the cards in and near view are in the document, each
// telling its place ("n of N") to assistive technology, and the window
// follows the scroll, the keyboard focus and the window's size.
import { t } from '../i18n/i18n.js';
import { dbCountVaults, dbGetAllCards, dbGetNewestCards } from '../../store/vault-store.js';
import { sameRecordLists, visibleRecords, DEFAULT_SORT_MODE } from './fm-list.js';
import { fmState } from './fm-state.js';
import { buildVaultCard, currentCardTexts } from './fm-card.js';
import { columnsFor, listHeight, windowRange, rowTop, cardStep, ROW_PX } from './fm-window.js';

const byId = (id) => document.getElementById(id);

// Counts renders; a render whose number is no longer the latest is stale.
let generation = 0;

// The records as last read from the store, or null once the store changed.
let knownRecords = null;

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

// The grid on screen: the list element, the records it shows in order, how
// many the list holds (`total`: more than `shown` while only its head is
// known, see drawHead), its column count and the range of cards drawn
// [first, end).
let shownGrid = null;

const scroller = (grid) => grid.closest('.win-main');

// Where the list stands in its scroller: how far its top is scrolled above
// the view's top, and the view's height.
function viewOf(list) {
  const main = scroller(list);
  const view = main ? main.getBoundingClientRect() : { top: 0, height: window.innerHeight };
  return { viewTop: view.top - list.getBoundingClientRect().top, viewHeight: view.height || window.innerHeight };
}

function cardAt(grid, index) {
  const n = index + 1;
  const place = grid.total >= 0 ? t('fm.cardPosition', { n, total: grid.total }) : t('fm.cardNumber', { n });
  const card = buildVaultCard(grid.shown[index], grid.now, grid.texts, place);
  card.dataset.index = String(index);
  card.setAttribute('aria-posinset', String(index + 1));
  card.setAttribute('aria-setsize', String(grid.total));
  return card;
}

function cardsBetween(grid, from, to) {
  const cards = document.createDocumentFragment();
  for (let i = from; i < to; i += 1) cards.append(cardAt(grid, i));
  return cards;
}

// Draws the cards [first, end): cards already drawn stay as they are (the
// focus stays on its control); the others go in before or after them. A
// focused card about to leave the document hands the focus to the list, so
// it does not fall to the page and is not pulled back into view.
function drawRange(grid, first, end) {
  const { list } = grid;
  if (first === grid.first && end === grid.end) return;
  const overlap = first < grid.end && end > grid.first;
  const focused = document.activeElement?.closest?.('.win-fm-card');
  if (focused && list.contains(focused)) {
    const at = Number(focused.dataset.index);
    if (at < first || at >= end) list.focus({ preventScroll: true });
  }
  if (!overlap) {
    list.replaceChildren(cardsBetween(grid, first, end));
  } else {
    for (let i = grid.first; i < first; i += 1) list.firstElementChild?.remove();
    for (let i = end; i < grid.end; i += 1) list.lastElementChild?.remove();
    if (first < grid.first) list.prepend(cardsBetween(grid, first, grid.first));
    if (end > grid.end) list.append(cardsBetween(grid, Math.max(grid.end, first), end));
  }
  grid.first = first;
  grid.end = end;
  list.style.paddingTop = `${rowTop(first, grid.columns)}px`;
}

// The columns of a list `width` px wide; a hidden view measures nothing
// and is laid out again once shown.
const columnsOf = (width) => columnsFor(width > 0 ? width : window.innerWidth);

// Sets the list's height for `columns`.
function setColumns(grid, columns) {
  grid.columns = columns;
  grid.list.style.height = `${listHeight(drawable(grid), columns)}px`;
}

// How many cards the list lays out: all, or the head while the total is unknown.
const drawable = (grid) => (grid.total < 0 ? grid.shown.length : grid.total);

// Measures the grid's columns and draws the window the view asks for.
function layoutWindow(grid) {
  const columns = columnsOf(grid.list.clientWidth);
  if (columns !== grid.columns) {
    setColumns(grid, columns);
    // Rows moved: every card is placed again.
    grid.first = grid.end = 0;
    grid.list.replaceChildren();
  }
  const { first, end } = windowRange({ total: drawable(grid), columns, ...viewOf(grid.list) });
  // Of a list whose head alone is known, only the head is drawn.
  drawRange(grid, Math.min(first, grid.shown.length), Math.min(end, grid.shown.length));
}

function followView() {
  if (shownGrid?.list.isConnected) layoutWindow(shownGrid);
}

let following = false;

// Scrolling and resizing move the window; wired once, on the first draw.
function followViewChanges(gridElement) {
  if (following) return;
  following = true;
  scroller(gridElement)?.addEventListener('scroll', followView, { passive: true });
  new ResizeObserver(followView).observe(gridElement);
}

// Draws `shown` (in order) as a list of `total` cards, windowed.
function drawList(grid, empty, shown, total = shown.length) {
  empty.classList.add('is-hidden');
  const list = document.createElement('div');
  list.className = 'win-fm-cards';
  list.setAttribute('role', 'feed');
  list.tabIndex = -1;
  shownGrid = { list, shown, total, columns: 0, first: 0, end: 0, now: Date.now(), texts: currentCardTexts() };
  // The list goes in at its full height (the grid's width is the list's) in
  // the same task as the one it replaces leaves, so the scroll position
  // stays where the user left it.
  setColumns(shownGrid, columnsOf(grid.clientWidth));
  grid.replaceChildren(list);
  layoutWindow(shownGrid);
  followViewChanges(grid);
}

// Draws `records` as the search and order ask, windowed.
function drawRecords(records) {
  const grid = byId('fmGrid');
  const empty = byId('fmEmpty');
  if (!grid || !empty) return;
  const term = fmState.searchTerm;
  const shown = visibleRecords(records, term, fmState.sortMode);
  if (shown.length === 0) {
    shownGrid = null;
    showEmpty(grid, empty, term !== '');
    return;
  }
  drawList(grid, empty, shown);
}

// Cards of the newest vaults drawn first, while the whole list is read: more
// than any window shows at the top.
const HEAD_CARDS = 240;
// The set size of a list whose head alone is known (ARIA: unknown).
const UNKNOWN_TOTAL = -1;

// The first screen, before the whole list is read (100,000 cards take the
// host seconds): the newest vaults, read by their creation time, drawn at
// the top of the list, in the default order and with no search only (any
// other needs every card); their set size is unknown (-1) until the whole
// list replaces them. Drawn only while no list has been read or drawn (a
// render that started since may be waiting on the same read).
async function drawHead() {
  if (fmState.searchTerm !== '' || fmState.sortMode !== DEFAULT_SORT_MODE) return;
  let head;
  try {
    head = await dbGetNewestCards(HEAD_CARDS);
  } catch {
    return;
  }
  if (knownRecords !== null || shownGrid || head.length === 0) return;
  const grid = byId('fmGrid');
  const empty = byId('fmEmpty');
  if (!grid || !empty || fmState.searchTerm !== '' || fmState.sortMode !== DEFAULT_SORT_MODE) return;
  // In the order the whole list will have: by id, then as the sort puts them.
  const byKey = [...head].sort((a, b) => indexedDB.cmp(a.id, b.id));
  drawList(grid, empty, visibleRecords(byKey, '', DEFAULT_SORT_MODE), UNKNOWN_TOTAL);
}

// Brings the card at `index` into the window and the view, and focuses its
// control `action` (or its first control).
function focusCardAt(index, action) {
  const grid = shownGrid;
  if (!grid) return;
  if (index < grid.first || index >= grid.end) {
    const main = scroller(grid.list);
    if (main) {
      const { viewTop, viewHeight } = viewOf(grid.list);
      const top = rowTop(index, grid.columns);
      const into = top < viewTop ? top - viewTop : top + ROW_PX - (viewTop + viewHeight);
      main.scrollTop += into;
    }
    layoutWindow(grid);
  }
  const card = grid.list.querySelector(`.win-fm-card[data-index="${index}"]`);
  const control = (action && card?.querySelector(`[data-action="${action}"]`)) || card?.querySelector('button');
  control?.focus();
}

// Keys on a card's control. Tab past the last card drawn (or Shift+Tab
// before the first) draws the next (previous) row first, so the focus walks
// on to it instead of leaving the list; the arrows, Home and End move to
// another card (cardStep), bringing it into view. Returns whether the key
// was taken (the caller then prevents its default).
export function cardKeydown(event) {
  const grid = shownGrid;
  const card = event.target.closest?.('.win-fm-card');
  if (!grid || !card || !grid.list.contains(card)) return false;
  const index = Number(card.dataset.index);
  if (event.key === 'Tab') {
    const controls = card.querySelectorAll('button');
    if (!event.shiftKey && event.target === controls[controls.length - 1] && index === grid.end - 1) {
      drawRange(grid, grid.first, Math.min(grid.shown.length, grid.end + grid.columns));
    } else if (event.shiftKey && event.target === controls[0] && index === grid.first && grid.first > 0) {
      drawRange(grid, Math.max(0, grid.first - grid.columns), grid.end);
    }
    return false;
  }
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
  const target = cardStep(event.key, index, grid.shown.length, grid.columns);
  if (target === null) return false;
  focusCardAt(target, event.target.dataset.action);
  return true;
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

// The read of every card in flight, shared by the renders that start while
// it runs (entering the view while the start's read is still on its way):
// 100,000 cards take the host seconds to read. A change written here
// forgets it, as it forgets the list in memory.
let readInFlight = null;
// Whether a whole list has been read since the page started: the head is
// for the first screen after a start (later, a list is in memory or a
// change was written, and one draw after the read is enough).
let listEverRead = false;

function readAllCards() {
  if (!readInFlight) {
    const reading = dbGetAllCards().finally(() => {
      if (readInFlight === reading) readInFlight = null;
    });
    readInFlight = reading;
  }
  return readInFlight;
}

// `storeChanged`: the store was written here since the last read, so what
// is in memory is not drawn.
export async function renderFileManager({ storeChanged = false } = {}) {
  const mine = ++generation;
  if (storeChanged) {
    knownRecords = null;
    readInFlight = null;
  }
  const drawnFromMemory = knownRecords;
  let settled = false;
  // The head goes first, before the count and the whole list: the browser
  // serves this page's reads one after the other (both engines, measured),
  // and a count or the whole list of 100,000 would hold it back.
  const head = !listEverRead && !shownGrid && !readInFlight ? drawHead() : null;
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
    if (head) {
      await head;
      if (mine !== generation) return;
    }
    records = await readAllCards();
  } catch {
    // An unreadable store changes nothing on screen: a count already shown
    // from the store's count is taken back.
    settled = true;
    if (mine === generation) takeBackEarlyCount();
    return;
  }
  settled = true;
  listEverRead = true;
  if (mine !== generation) return;
  settleCounts(records.length);
  knownRecords = records;
  if (drawnFromMemory && sameRecordLists(drawnFromMemory, records)) return;
  drawRecords(records);
}

// Entering the view draws from memory at once and reads the store again.
export function enterFileManager() {
  return renderFileManager();
}

// A hidden window gets no frames; the read still goes on, later.
const NO_FRAME_FALLBACK_MS = 250;

// Resolves in a task after the next frame has been drawn.
function afterNextFrame() {
  return new Promise((resolve) => {
    let settled = false;
    const settle = () => {
      if (settled) return;
      settled = true;
      clearTimeout(fallback);
      resolve();
    };
    const fallback = setTimeout(settle, NO_FRAME_FALLBACK_MS);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = settle;
      channel.port2.postMessage(null);
    });
  });
}
