// Entry point of the UI document and its composition root: it installs the
// engine's words, starts every area, and hands each area the actions it needs
// from another (a view never imports another view).
import './main.css';
import { setMessageSource } from '../engine/messages.js';
import { readPreferences } from '../store/preferences.js';
import { setLanguage, applyLanguage, onLanguageApplied, t } from './i18n/i18n.js';
import { formatDate, prepareDateFormat } from './i18n/format.js';
import { initActivityView, renderActivity } from './activity/activity.js';
import { updateSecurityLevel } from './create/security-level.js';
import { initFrame, applyTheme } from './frame/index.js';
import { initFileManager, renderFileManager, importVaultFiles, fmUnlockFlow } from './filemanager/index.js';
import { initRecapView, downloadVaultRecapPdf } from './recap/index.js';
import { initCreateView, startCreateWith } from './create/index.js';
import { initOpenView, startOpenWith } from './open/index.js';
import { initShare, resolveSharedLink } from './share/index.js';
import { initAccessibility } from './a11y/index.js';
import { noticeLostVaultStore } from './feedback/store-lost-notice.js';

// What share links and drops on the window lead to.
const shareActions = {
  importVaults: importVaultFiles,
  startCreate: (file) => startCreateWith(file),
  startOpen: (file) => startOpenWith(file),
  unlockVault: fmUnlockFlow,
};

function start() {
  // 0. The engine words its refusals and badges with the interface's translator.
  setMessageSource({ t, formatDate });

  // 1. Preferences: language, theme and PDF language, read once.
  const preferences = readPreferences();
  setLanguage(preferences.lang);

  // 2. Every area attaches its handlers.
  initFrame();
  initActivityView();
  initFileManager();
  initRecapView();
  initCreateView({ downloadRecapPdf: downloadVaultRecapPdf });
  initOpenView();
  initShare(shareActions);
  initAccessibility();
  noticeLostVaultStore();

  // 3. Theme.
  applyTheme(preferences.theme);

  // 4. Language pass (also redraws what the areas registered for it).
  applyLanguage();

  // 5. The data-built displays once more.
  updateSecurityLevel(document.getElementById('securityLevel')?.value);
  renderActivity();
  renderFileManager();

  // 6. A share link carried by the page address.
  resolveSharedLink(shareActions.unlockVault);

  document.body.dataset.ready = 'true';

  // 7. On a task after the load event, so the start does not wait for it:
  // the date formatter the first Create or Open would make as it finishes,
  // and again after each change of language.
  const prepare = () =>
    setTimeout(() => {
      prepareDateFormat();
      onLanguageApplied(prepareDateFormat);
    }, 0);
  if (document.readyState === 'complete') prepare();
  else window.addEventListener('load', prepare, { once: true });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();
