// The File manager view: its controls, the card actions (one delegated
// listener on the grid) and the hooks that redraw it: the store's changes,
// entering the view, the search and the language.
import './filemanager.css';
import { onLanguageApplied } from '../i18n/i18n.js';
import { openContextMenu } from '../feedback/index.js';
import { onViewShown, onGlobalSearch } from '../frame/index.js';
import { onVaultsChanged } from '../../store/vault-store.js';
import { fmState, setFmSearchTerm, setFmSortMode } from './fm-state.js';
import { renderFileManager, enterFileManager, cardKeydown } from './fm-render.js';
import { fmUnlockFlow, fmDownload, fmRenameFlow, fmDeleteFlow, fmClearFlow } from './fm-flows.js';
import { importVaultFiles, hostTokenOf } from './fm-import.js';
import { cardMenuItems } from './fm-menu.js';

export { renderFileManager, fmUnlockFlow, importVaultFiles };

const MENU_GAP_PX = 4;
const CARD_ACTIONS = { open: fmUnlockFlow, download: fmDownload, delete: fmDeleteFlow };

function cardOf(target) {
  return target instanceof Element ? target.closest('.win-fm-card') : null;
}

// The store key of a card's record (see buildVaultCard).
function recordKeyOf(card) {
  return card.dataset.keyType === 'number' ? Number(card.dataset.id) : card.dataset.id;
}

function wireGrid(grid) {
  grid.addEventListener('click', (event) => {
    const card = cardOf(event.target);
    const control = event.target.closest?.('[data-action]');
    if (!card || !control) return;
    const id = recordKeyOf(card);
    if (control.dataset.action === 'menu') {
      const box = control.getBoundingClientRect();
      openContextMenu(box.left, box.bottom + MENU_GAP_PX, cardMenuItems(id));
      return;
    }
    CARD_ACTIONS[control.dataset.action]?.(id);
  });
  grid.addEventListener('dblclick', (event) => {
    const card = cardOf(event.target);
    if (card && event.target.closest('[data-role="name"]')) fmRenameFlow(recordKeyOf(card));
  });
  grid.addEventListener('keydown', (event) => {
    if (cardKeydown(event)) event.preventDefault();
  });
  grid.addEventListener('contextmenu', (event) => {
    const card = cardOf(event.target);
    if (!card) return;
    event.preventDefault();
    openContextMenu(event.clientX, event.clientY, cardMenuItems(recordKeyOf(card)));
  });
}

// The title bar's search drives this view's search: its text is copied into
// fmSearch and, for a non-empty text, the frame then enters this view, which
// renders it; an emptied field renders here without leaving the view.
function searchFromTitleBar(text) {
  const field = document.getElementById('fmSearch');
  if (field) field.value = text;
  setFmSearchTerm(text);
  if (fmState.searchTerm === '') renderFileManager();
}

export function initFileManager() {
  const search = document.getElementById('fmSearch');
  const sort = document.getElementById('fmSort');
  const importBtn = document.getElementById('fmImportBtn');
  const importInput = document.getElementById('fmImportInput');
  const grid = document.getElementById('fmGrid');

  search?.addEventListener('input', () => {
    setFmSearchTerm(search.value);
    renderFileManager();
  });
  sort?.addEventListener('change', () => {
    setFmSortMode(sort.value);
    renderFileManager();
  });
  importBtn?.addEventListener('click', () => importInput?.click());
  importInput?.addEventListener('change', async () => {
    const files = Array.from(importInput.files ?? []);
    // The host's tokens of the chosen files, read while the input holds them.
    const tokens = files.map((file) => hostTokenOf(file));
    // Emptied at once so the same files can be chosen again.
    importInput.value = '';
    if (files.length > 0) await importVaultFiles(files, tokens);
  });
  document.getElementById('fmClearBtn')?.addEventListener('click', fmClearFlow);
  if (grid) wireGrid(grid);

  onVaultsChanged(() => renderFileManager({ storeChanged: true }));
  onViewShown('filemanager', enterFileManager);
  onGlobalSearch(searchFromTitleBar);
  onLanguageApplied(() => renderFileManager());
}
