// The context menu's keyboard: the menu takes the focus on its first item;
// the arrow keys, Home and End move between the items; Escape and Tab close
// it and give the focus back to the control that had it. Choosing an item
// gives the focus back first, so a dialog the item opens returns there too.
import { nextIndex } from '../a11y/roving.js';

export function attachMenuKeys(menu, close) {
  const active = document.activeElement;
  const opener = active && active !== document.body && !menu.contains(active) ? active : null;
  const items = () => [...menu.querySelectorAll('[role="menuitem"]')];
  const giveBack = () => {
    if (opener?.isConnected) opener.focus();
  };
  for (const item of items()) item.tabIndex = -1;

  menu.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      event.stopPropagation();
      close();
      giveBack();
      return;
    }
    const list = items();
    const next = nextIndex(event.key, list.indexOf(document.activeElement), list.length);
    if (next === null) return;
    event.preventDefault();
    list[next].focus();
  });
  // Capture phase: runs before the menu's own click handler closes it and
  // starts the item's action.
  menu.addEventListener(
    'click',
    (event) => {
      if (event.target.closest?.('[role="menuitem"]')) giveBack();
    },
    true,
  );

  items()[0]?.focus();
}
