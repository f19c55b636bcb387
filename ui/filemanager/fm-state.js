// The File manager's view state, in memory for the life of the window.
import { DEFAULT_SORT_MODE, SORT_MODES } from './fm-list.js';

export const fmState = {
  // the search text exactly as typed (never trimmed)
  searchTerm: '',
  sortMode: DEFAULT_SORT_MODE,
};

export function setFmSearchTerm(text) {
  fmState.searchTerm = String(text ?? '');
}

export function setFmSortMode(mode) {
  fmState.sortMode = SORT_MODES.includes(mode) ? mode : DEFAULT_SORT_MODE;
}
