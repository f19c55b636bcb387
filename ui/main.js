// Entry point of the UI document: wires every area into the page at start.
import './main.css';
import { readPreferences } from '../store/preferences.js';
import { setLanguage, applyLanguage, onLanguageApplied } from './i18n/i18n.js';
import { renderActivity } from './activity/activity.js';
import { updateSecurityLevel } from './create/security-level.js';
import { initShell, applyTheme, onViewShown } from './shell/index.js';
import { initFileManager, renderFileManager } from './filemanager/index.js';
import { initRecapView } from './recap/index.js';
import { initCreateView } from './create/index.js';
import { initOpenView } from './open/index.js';
import { initDropAnywhere, resolveSharedLink } from './share/index.js';
import { initAccessibility } from './a11y/index.js';

function start() {
  // 1. Preferences: language, theme and PDF language, read once.
  const preferences = readPreferences();
  setLanguage(preferences.lang);

  // 2. Every area attaches its handlers.
  initShell();
  onViewShown('activity', renderActivity);
  onLanguageApplied(renderActivity);
  initFileManager();
  initRecapView();
  initCreateView();
  initOpenView();
  initDropAnywhere();
  initAccessibility();

  // 3. Theme.
  applyTheme(preferences.theme);

  // 4. Language pass (also redraws what the areas registered for it).
  applyLanguage();

  // 5. The data-built displays once more.
  updateSecurityLevel(document.getElementById('securityLevel')?.value);
  renderActivity();
  renderFileManager();

  // 6. A share link carried by the page address.
  resolveSharedLink();

  document.body.dataset.ready = 'true';
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();
