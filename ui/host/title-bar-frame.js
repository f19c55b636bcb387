// The title bar as the window's own, where the host's window bridge offers
// it (startMove, showMenu): a drag from the bar moves the window, a double
// click maximises or restores it, a right click shows the window menu. Its
// buttons, fields and menus keep their own clicks. Without such a bridge (a
// plain browser) the bar does nothing of this.

// Pointer travel, in CSS pixels, before a press on the bar becomes a move.
export const MOVE_THRESHOLD = 4;
const NOT_A_HANDLE = 'button, input, select, textarea, a, label, nav, [role="menu"], [contenteditable]';

// Whether a press on `target` is a press on the bar itself.
export function isTitleBarHandle(target, bar) {
  if (!bar || !target || typeof target.closest !== 'function' || !bar.contains(target)) return false;
  const control = target.closest(NOT_A_HANDLE);
  return !control || !bar.contains(control);
}

export function initTitleBarFrame(bar, scope = globalThis) {
  const host = scope.vaultHost;
  if (!bar || typeof host?.startMove !== 'function') return false;
  let press = null;
  bar.addEventListener('pointerdown', (event) => {
    press = event.button === 0 && isTitleBarHandle(event.target, bar) ? { x: event.clientX, y: event.clientY } : null;
  });
  scope.addEventListener('pointermove', (event) => {
    if (!press) return;
    if ((event.buttons & 1) === 0) {
      press = null;
      return;
    }
    if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < MOVE_THRESHOLD) return;
    press = null;
    host.startMove();
  });
  scope.addEventListener('pointerup', () => {
    press = null;
  });
  bar.addEventListener('dblclick', (event) => {
    if (event.button !== 0 || !isTitleBarHandle(event.target, bar)) return;
    host.toggleMaximize?.();
  });
  bar.addEventListener('contextmenu', (event) => {
    if (!isTitleBarHandle(event.target, bar) || typeof host.showMenu !== 'function') return;
    event.preventDefault();
    host.showMenu();
  });
  return true;
}
