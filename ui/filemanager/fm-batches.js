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

// The rest goes in large batches. In the host every frame costs its raster
// on top of style and layout, and every batch lays the whole grid out again:
// 1,000 cards in batches of 120, 240 and 480 were all on screen after about
// 900 ms, the rest in one batch after about 310 ms.
export const REST_BATCH_SIZE = 2000;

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
