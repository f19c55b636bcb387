// Orca keeps the name it has read of a control: WebKitGTK tells it of no
// change to a title, an aria-label or a text, so after a language switch it
// went on saying the old language's names. Each control is therefore put
// back in its place after the switch, which makes it a new object that the
// screen reader reads afresh; the node, its listeners and its value stay, and
// so does the focus.
const CONTROLS = 'button, input, select, textarea, a[href], [role="menuitem"]';

export function renewControlNames(root = document) {
  const active = document.activeElement;
  for (const control of root.querySelectorAll(CONTROLS)) {
    control.parentNode.insertBefore(control, control.nextSibling);
  }
  if (active && active !== document.body && active.isConnected && document.activeElement !== active) {
    active.focus({ preventScroll: true });
  }
}
