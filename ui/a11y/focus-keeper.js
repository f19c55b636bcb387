// A list that is drawn anew (the File manager's cards after a rename, a
// delete, an unlock or a language switch) would drop the keyboard focus onto
// the page's body. This puts it back: on the same control of the same item
// when the item is drawn again, else on the item now at its place (or the
// last one), else on the `fallback` element.
const SETTLE_MS = 300;

export function keepFocusAcrossRedraws(container, fallback) {
  if (!container) return;
  // { el, id, action, index } of the control last focused in the list.
  let last = null;
  let settleTimer = null;

  const items = () => [...container.querySelectorAll('[data-id]')];
  const controlOf = (item, action) =>
    item && (action ? item.querySelector(`[data-action="${action}"]`) : item.querySelector('button'));

  container.addEventListener('focusin', (event) => {
    const item = event.target.closest?.('[data-id]');
    if (!item) return;
    last = {
      el: event.target,
      id: item.dataset.id,
      action: event.target.dataset.action ?? null,
      index: items().indexOf(item),
    };
  });
  // Focus moved on purpose by the pointer: nothing to keep.
  document.addEventListener(
    'pointerdown',
    (event) => {
      if (!container.contains(event.target)) last = null;
    },
    true,
  );
  document.addEventListener('focusin', (event) => {
    if (!container.contains(event.target) && !event.target.closest?.('.win-modal, .win-ctxmenu')) last = null;
  });

  const focusLost = () => {
    const active = document.activeElement;
    return last && !last.el.isConnected && (!active || active === document.body);
  };
  const restore = (settled) => {
    if (!focusLost()) return;
    const list = items();
    const same = list.find((item) => item.dataset.id === last.id);
    const target =
      controlOf(same, last.action) ??
      (settled ? (controlOf(list[Math.min(last.index, list.length - 1)], last.action) ?? fallback?.()) : null);
    if (!target) return;
    clearTimeout(settleTimer);
    target.focus();
  };
  // The same item may arrive in a later batch; the neighbour and the
  // fallback wait until the list has settled.
  new MutationObserver(() => {
    restore(false);
    clearTimeout(settleTimer);
    if (focusLost()) settleTimer = setTimeout(() => restore(true), SETTLE_MS);
  }).observe(container, { childList: true, subtree: true });
}
