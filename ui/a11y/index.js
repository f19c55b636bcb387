// Reach for everyone: the compact view switcher of the one-column layout,
// aria-current on the current view, Enter in the password fields, the File
// manager's focus across redraws, the controls' names renewed for a screen
// reader after a language switch, and the focus, motion and forced-colour
// rules. (Dialogs and the context menu carry their own keyboard handling.)
import './a11y.css';
import { followCurrentView } from './current-view.js';
import { setupViewSwitcher } from './view-switcher.js';
import { enterPresses } from './enter-submits.js';
import { keepFocusAcrossRedraws } from './focus-keeper.js';
import { followInputModality } from './input-modality.js';
import { renewControlNames } from './renew-names.js';
import { onLanguageApplied } from '../i18n/i18n.js';

const byId = (id) => document.getElementById(id);
const hasFile = (input) => (input?.files?.length ?? 0) > 0;

// `activeViewTitle()`: the active view's title, focusable (the frame's).
export function initAccessibility({ activeViewTitle }) {
  followCurrentView();
  setupViewSwitcher(byId('viewMenuBtn'), byId('viewMenu'), byId('viewMenuSearch'));

  const password = byId('password');
  const confirm = byId('confirmPassword');
  enterPresses(
    [password, confirm],
    byId('createVaultBtn'),
    () => hasFile(byId('fileInput')) && password.value !== '' && confirm.value !== '',
  );
  const unlock = byId('unlockPassword');
  enterPresses([unlock], byId('openVaultBtn'), () => hasFile(byId('vaultInput')) && unlock.value !== '');

  // Where the focus goes when the list it was in is gone: the view's title.
  keepFocusAcrossRedraws(byId('fmGrid'), activeViewTitle);
  followInputModality();
  onLanguageApplied(() => renewControlNames());
}
