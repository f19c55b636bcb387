// The keyboard and assistive-technology side of the dialog slot. An open
// dialog is named by its title and described by its text, holds the focus
// (Tab and Shift+Tab go round its own controls), and leaves the window
// behind it inert; once it closes, the focus goes back to the control that
// opened it.
const FOCUSABLE = 'button, a[href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

// { box, trigger, onKeyDown } while a dialog is open.
let held = null;

function frame() {
  return document.querySelector('.win-app');
}

// The control a dialog about to open returns the focus to: the one that had
// it, or, when this dialog replaces another, the one the other came from.
export function focusOrigin() {
  if (held) return held.trigger;
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
}

function focusables(box) {
  return [...box.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && el.getClientRects().length > 0);
}

function nameDialog(box) {
  const title = box.querySelector('.win-modal__title');
  if (title) {
    title.id ||= 'modalTitle';
    box.setAttribute('aria-labelledby', title.id);
  }
  const text = box.querySelector('.win-modal__text');
  if (text) {
    text.id ||= 'modalText';
    box.setAttribute('aria-describedby', text.id);
  }
}

// Called once the dialog is in the page and its own set-up has run (which
// may already have focused a field). Otherwise Cancel takes the focus: for
// the confirmations, most of them about deleting, it is the safe default.
export function holdFocus(box, trigger) {
  nameDialog(box);
  const onKeyDown = (event) => {
    if (event.key !== 'Tab') return;
    const list = focusables(box);
    event.preventDefault();
    if (list.length === 0) return;
    const at = list.indexOf(document.activeElement);
    const next = event.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : at < 0 || at === list.length - 1 ? 0 : at + 1;
    list[next].focus();
  };
  held = { box, trigger, onKeyDown };
  document.addEventListener('keydown', onKeyDown, true);
  const app = frame();
  if (app) app.inert = true;
  if (!box.contains(document.activeElement)) {
    const first = box.querySelector('#modalCancelBtn') ?? focusables(box)[0];
    if (first) first.focus();
    else {
      box.tabIndex = -1;
      box.focus();
    }
  }
}

// Called as the dialog closes, however it closes.
export function releaseFocus() {
  if (!held) return;
  const { box, trigger, onKeyDown } = held;
  held = null;
  document.removeEventListener('keydown', onKeyDown, true);
  const app = frame();
  if (app) app.inert = false;
  const active = document.activeElement;
  const focusLeftWithDialog = !active || active === document.body || box.contains(active);
  if (focusLeftWithDialog && trigger?.isConnected) trigger.focus();
}
