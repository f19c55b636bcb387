// The title bar's language switch: flips between Italian and English.
import { toggleLanguage } from '../../store/preferences.js';
import { setLanguage, applyLanguage } from '../i18n/i18n.js';

export function initLanguageSwitch() {
  document.getElementById('langSwitch')?.addEventListener('click', () => {
    setLanguage(toggleLanguage());
    applyLanguage();
  });
}
