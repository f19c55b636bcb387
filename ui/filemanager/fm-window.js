// The File manager's windowed grid: which cards are drawn. The grid lays its
// cards out in rows of equal height (a card's height is fixed by the style
// sheet), so the place of every card is known without drawing it: only the
// rows in view and a screen's worth above and below are in the document,
// and the list is as tall as all its rows, so the scroll bar and scrolling
// to the end behave as with every card drawn. Pure geometry, no DOM.

// The grid's columns are at least this wide, this far apart (filemanager.css).
export const MIN_CARD_WIDTH_PX = 250;
export const GRID_GAP_PX = 12;
// A card's fixed height (filemanager.css: --win-fm-card-height).
export const CARD_HEIGHT_PX = 206;
export const ROW_PX = CARD_HEIGHT_PX + GRID_GAP_PX;

// Rows drawn beyond the view on each side, as a share of the view's height:
// a scroll step or a keyboard move lands on cards already there.
const OVERSCAN_SCREENS = 1;

// The columns `repeat(auto-fill, minmax(MIN, 1fr))` makes in `widthPx`.
export function columnsFor(widthPx) {
  return Math.max(1, Math.floor((Math.max(0, widthPx) + GRID_GAP_PX) / (MIN_CARD_WIDTH_PX + GRID_GAP_PX)));
}

export const rowsFor = (total, columns) => Math.ceil(total / columns);

// The list's height for `total` cards: every row, with the gaps between them.
export function listHeight(total, columns) {
  const rows = rowsFor(total, columns);
  return rows === 0 ? 0 : rows * ROW_PX - GRID_GAP_PX;
}

// The cards to draw, [first, end) in list order, whole rows: those in the
// view, which shows the list from `viewTop` px below the list's top for
// `viewHeight` px (viewTop is negative while the list starts below the
// view's top), and a screen's worth of rows on each side.
export function windowRange({ total, columns, viewTop, viewHeight }) {
  if (total <= 0) return { first: 0, end: 0 };
  const rows = rowsFor(total, columns);
  const overscan = Math.max(1, Math.ceil((viewHeight * OVERSCAN_SCREENS) / ROW_PX));
  // A view past the end (a list that has just become shorter) shows its
  // last screenful.
  const inView = Math.ceil(viewHeight / ROW_PX);
  const top = Math.min(Math.floor(Math.max(0, viewTop) / ROW_PX), Math.max(0, rows - inView));
  const bottom = Math.max(top + inView, Math.ceil(Math.max(0, viewTop + viewHeight) / ROW_PX));
  const firstRow = Math.min(rows - 1, Math.max(0, top - overscan));
  const endRow = Math.min(rows, Math.max(firstRow + 1, bottom + overscan));
  return { first: firstRow * columns, end: Math.min(total, endRow * columns) };
}

// Where a card sits: its row's top, px below the list's top.
export const rowTop = (index, columns) => Math.floor(index / columns) * ROW_PX;

// The card an arrow, Home or End key moves to from `index` in a grid of
// `columns`: Left/Right the card before or after in list order, Up/Down the
// card a row above or below (the last card when the row below is short),
// Home/End the first or last card. Null for another key or where the move
// would leave the list.
export function cardStep(key, index, total, columns) {
  if (total <= 0) return null;
  const last = total - 1;
  const target = {
    ArrowLeft: index - 1,
    ArrowRight: index + 1,
    ArrowUp: index - columns,
    ArrowDown: index + columns > last && rowsFor(index + 1, columns) < rowsFor(total, columns) ? last : index + columns,
    Home: 0,
    End: last,
  }[key];
  if (target === undefined || target < 0 || target > last || target === index) return null;
  return target;
}
