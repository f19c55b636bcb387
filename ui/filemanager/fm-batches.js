// How the File manager grid fills: first the cards that cover what the user
// can see, then the rest on the following frame(s). A thousand cards cost a
// software-rendered WebKit about a third of a second of style, layout and
// paint; a screenful costs a few milliseconds and is on screen at once.

// The grid's columns are at least 250px wide, 12px apart (views.css); a card
// is never shorter than about 140px. Guessing low on height and high on
// columns only makes the first batch a little larger than needed.
const MIN_CARD_WIDTH_PX = 250;
const MIN_CARD_HEIGHT_PX = 110;
const GRID_GAP_PX = 12;
const MIN_FIRST_BATCH = 24;

// A short list costs less at once than one more frame does.
const WHOLE_LIST_AT_ONCE = 150;

// The rest goes in batches, one per frame, each sized so that building it
// and the frame that styles it stay well inside the page's 100 ms: a batch
// of 2,000 cards held the software-rendered host's page for over a second.
// Each batch is sized from what the previous one cost, between the bounds.
export const FIRST_REST_BATCH = 200;
const MIN_REST_BATCH = 50;
const MAX_REST_BATCH = 1000;
const BATCH_BUDGET_MS = 40;

// The size of the next batch, from the size of the last one and the time
// from its start to its frame being drawn.
export function nextBatchSize(lastSize, lastCostMs) {
  const scaled = Math.round((lastSize * BATCH_BUDGET_MS) / Math.max(1, lastCostMs));
  return Math.min(MAX_REST_BATCH, Math.max(MIN_REST_BATCH, scaled));
}

// Cards go into blocks of their own (each a grid with the same columns), so
// a batch lays out one block and the blocks out of view are skipped whole,
// instead of a grid of 10,000 items laid out again for every batch. 840 is
// a whole number of rows at 1 to 8 columns (and 10, 12): the rows of one
// block end where the next begins, as in one grid.
export const CARDS_PER_BLOCK = 840;

// A hidden window gets no frames; the rest of the list still goes in, later.
const NO_FRAME_FALLBACK_MS = 250;

// Cards needed to cover the window down to `scrolledPx` below the grid's top
// plus one window height. Reads only the window's size: no layout is forced.
export function screenfulOfCards(scrolledPx = 0) {
  const columns = Math.max(1, Math.floor((window.innerWidth + GRID_GAP_PX) / (MIN_CARD_WIDTH_PX + GRID_GAP_PX)));
  const rows = Math.ceil((Math.max(0, scrolledPx) + window.innerHeight) / (MIN_CARD_HEIGHT_PX + GRID_GAP_PX));
  return Math.max(MIN_FIRST_BATCH, columns * rows);
}

// How many of `total` cards go in first.
export function firstBatchSize(total, scrolledPx = 0) {
  return total <= WHOLE_LIST_AT_ONCE ? total : Math.min(total, screenfulOfCards(scrolledPx));
}

// Resolves in a task after the next frame has been drawn: a batch appended
// then gets a frame of its own instead of joining the one being drawn.
export function afterNextFrame() {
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
