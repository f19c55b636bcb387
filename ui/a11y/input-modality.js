// Whether the user is on the keyboard or the pointer, on the root element
// (data-input="keys" or "pointer"), so a focus ring shows wherever the focus
// goes while keys are in use. WebKit shows no :focus-visible ring on a focus
// moved by script in answer to a key (a dialog's Tab kept inside it, a menu's
// arrows), which Chromium does.
export function followInputModality(root = document.documentElement) {
  const set = (mode) => {
    if (root.dataset.input !== mode) root.dataset.input = mode;
  };
  window.addEventListener(
    'keydown',
    (event) => {
      // A modifier alone, or a shortcut with one, is no move of the focus.
      if (['Control', 'Alt', 'Shift', 'Meta'].includes(event.key)) return;
      set('keys');
    },
    true,
  );
  window.addEventListener('pointerdown', () => set('pointer'), true);
}
