// How a workflow's outcome reaches a screen reader. Orca (43, on WebKitGTK
// 4.1) speaks no live region, whatever its politeness or role, and does not
// hear a control's name change once it has read it; what it does speak is
// the control that takes the focus, with its description read anew each
// time. So the controls around a workflow are described by its status line
// (aria-describedby in the markup), and when the job ends with the focus
// still where the user left it to wait (on the control that started it, or
// lost, or on a control the job disabled or hid), the focus goes to the next
// step, which speaks itself and the outcome. A focus the user moved on
// meanwhile stays where it is, and so does one in a dialog.

// Whether `el` can hold the focus now: in the page, drawn, enabled, not inert.
function usable(el) {
  return Boolean(
    el?.isConnected && !el.disabled && el.getClientRects().length > 0 && !el.closest('[inert], .is-hidden'),
  );
}

// A text field focused by script is not reliably spoken: the caret's event
// may reach Orca first, which then follows the focus silently.
function textField(el) {
  return el.matches('textarea, input:not([type="checkbox"], [type="radio"], [type="range"], [type="button"])');
}

function describedBy(el, line) {
  return Boolean(line?.id) && (el.getAttribute('aria-describedby') ?? '').split(/\s+/).includes(line.id);
}

// Where the focus is when a job starts: the control that started it.
export function focusAtStart() {
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
}

// Whether the focus is where the job left it: nowhere, on the control that
// started it or one of the job's own, or on a control it can no longer be on.
function waiting(starter, own) {
  const active = document.activeElement;
  if (!active || active === document.body || active === document.documentElement) return true;
  if (active === starter || own.includes(active)) return true;
  return !usable(active);
}

// Tells the outcome now in `line`: the focus goes to the first usable control
// of `next` described by the line, else back to the starter or the first of
// `own` the line describes (a button: never a text field). A dialog or menu
// keeps the focus, unless the outcome is the dialog's own (`inDialog`).
// Returns the control focused, or null.
export function tellOutcome({ line, starter = null, own = [], next = [], inDialog = false }) {
  if (!inDialog && document.querySelector('.win-modal, .win-ctxmenu')) return null;
  if (!waiting(starter, own)) return null;
  const target = [...next, starter, ...own].find((el) => usable(el) && !textField(el) && describedBy(el, line));
  if (!target) return null;
  // A focus that does not move is not spoken, and Orca may still hold the
  // control as its focus though the page's went to the body (a control
  // disabled while it ran): put back in its place, the control is a new
  // object to the screen reader, which reads it again.
  target.parentNode.insertBefore(target, target.nextSibling);
  target.focus();
  return target;
}
