// The context menu: one at a time, placed inside the window, closed by the
// next click anywhere; its keyboard is in menu-keys.js.
import { createIcon } from './icon.js';
import { attachMenuKeys } from './menu-keys.js';

export const MENU_EDGE_WIDTH = 210;
export const MENU_ENTRY_HEIGHT = 34;
export const MENU_EDGE_PADDING = 20;

let closeOnClick = null;
let pendingArm = null;

function menuRoot() {
  return document.getElementById('ctxMenuRoot');
}

export function closeContextMenu() {
  clearTimeout(pendingArm);
  pendingArm = null;
  if (closeOnClick) {
    document.removeEventListener('click', closeOnClick, true);
    closeOnClick = null;
  }
  menuRoot()?.replaceChildren();
}

// The menu's top-left corner: the given point, kept 210 px from the right edge
// and (entries × 34 + 20) px from the bottom edge, and never above or left of
// the window.
export function menuPosition(x, y, entryCount, viewWidth, viewHeight) {
  const left = Math.min(x, viewWidth - MENU_EDGE_WIDTH);
  const top = Math.min(y, viewHeight - (entryCount * MENU_ENTRY_HEIGHT + MENU_EDGE_PADDING));
  return { left: Math.max(0, left), top: Math.max(0, top) };
}

function menuEntry(item) {
  if (item.separator) {
    const line = document.createElement('div');
    line.className = 'win-ctxmenu__sep';
    line.setAttribute('role', 'separator');
    return line;
  }
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = item.danger ? 'win-ctxmenu__item is-danger' : 'win-ctxmenu__item';
  btn.dataset.id = String(item.id);
  btn.setAttribute('role', 'menuitem');
  if (item.icon) btn.append(typeof item.icon === 'string' ? createIcon(item.icon) : item.icon);
  const label = document.createElement('span');
  label.textContent = String(item.label ?? '');
  btn.append(label);
  return btn;
}

// items: [{ id, label, icon, danger, action } | { separator: true }]
export function openContextMenu(x, y, items = []) {
  closeContextMenu();
  const menu = document.createElement('div');
  menu.className = 'win-ctxmenu';
  menu.setAttribute('role', 'menu');
  menu.append(...items.map(menuEntry));
  const { left, top } = menuPosition(x, y, items.length, window.innerWidth, window.innerHeight);
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  menu.addEventListener('click', (event) => {
    const entry = event.target.closest?.('.win-ctxmenu__item');
    if (!entry) return;
    const item = items.find((candidate) => !candidate.separator && String(candidate.id) === entry.dataset.id);
    closeContextMenu();
    item?.action?.();
  });
  menuRoot()?.replaceChildren(menu);
  attachMenuKeys(menu, closeContextMenu);
  // Armed from the next turn on, so the click that opened the menu passes by.
  pendingArm = setTimeout(() => {
    pendingArm = null;
    closeOnClick = () => closeContextMenu();
    document.addEventListener('click', closeOnClick, true);
  }, 0);
  return menu;
}
