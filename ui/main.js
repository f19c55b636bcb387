// Entry point of the UI document and its composition root: it installs the
// engine's words, starts every area, and hands each area the actions it needs
// from another (a view never imports another view).
import './main.css';
import { setMessageSource } from '../engine/messages.js';
import { readPreferences } from '../store/preferences.js';
import { setLanguage, getLanguage, applyLanguage, onLanguageApplied, t, useDesktopWords } from './i18n/i18n.js';
import { formatDate, prepareDateFormat } from './i18n/format.js';
import { initActivityView } from './activity/activity.js';
import { initFrame, applyTheme, activeViewTitle } from './frame/index.js';
import { initFileManager, importVaultFiles, fmUnlockFlow } from './filemanager/index.js';
import { initRecapView, downloadVaultRecapPdf } from './recap/index.js';
import { initCreateView, startCreateWith } from './create/index.js';
import { initOpenView, startOpenWith } from './open/index.js';
import { initShare, resolveSharedLink } from './share/index.js';
import { initAccessibility } from './a11y/index.js';
import { noticeLostVaultStore } from './feedback/store-lost-notice.js';
import { startOpeningVaultStore } from '../store/vault-store.js';
import { removeOrphanLibraryFiles } from './workflow/library-keep.js';
import { MARKUP_PARSED } from './start-signal.js';
import { clearScratchLeftovers } from './workflow/scratch-files.js';
import { workflowRunning } from './workflow/workflow-frame.js';
import { systemPreferences } from './frame/system-preferences.js';
import { findHostBridge, reportInterfaceLanguage } from './host/bridge.js';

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

  // 1. Preferences: language, theme and PDF language, read once; until the
  // user picks, the system's. The host hears of each language in force.
  const preferences = readPreferences(systemPreferences());
  setLanguage(preferences.lang);
  // In the desktop app nothing is uploaded or downloaded: its own words.
  useDesktopWords(findHostBridge() !== null);
  onLanguageApplied(() => reportInterfaceLanguage(getLanguage()));

  // 2. Every area attaches its handlers.
  initFrame({ jobRunning: workflowRunning });
  initActivityView();
  initFileManager();
  initRecapView();
  initCreateView({ downloadRecapPdf: downloadVaultRecapPdf });
  initOpenView();
  initShare(shareActions);
  initAccessibility({ activeViewTitle });
  noticeLostVaultStore();

  // 3. Theme.
  applyTheme(preferences.theme);

  // 4. Language pass. It also draws, once each, the displays the areas
  // registered for it: the security level, the activity list and the File
  // manager, whose store count and listing read are then asked for once.
  applyLanguage();

  // 5. A share link carried by the page address.
  resolveSharedLink(shareActions.unlockVault);

  // 6. The scratch files that pages gone since left in a plain browser; in
  // the desktop app, the library files an earlier run left without a record.
  clearScratchLeftovers();
  removeOrphanLibraryFiles().catch(() => {});

  // "Started" also means the whole document is there, the inert blocks after
  // the markup included.
  whenParsed(() => {
    document.body.dataset.ready = 'true';
    // On the page's own timeline, where the start-up benchmarks read it.
    performance.mark('velmora-ready');
  });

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

function whenParsed(then) {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', then, { once: true });
  else then();
}

// This script runs at the top of the head (scripts/build-ui.mjs): the vault
// store's open, slow after a restart, overlaps the parse of the rest of the
// page, and the File manager's count no longer waits for both in turn.
startOpeningVaultStore();

// Set-up runs as soon as the markup is parsed (MARKUP_PARSED, dispatched
// before the inert blocks whose parse would hold DOMContentLoaded back), or
// at DOMContentLoaded on a page that does not send it; once.
let started = false;
const startOnce = () => {
  if (started) return;
  started = true;
  start();
};
document.addEventListener(MARKUP_PARSED, startOnce, { once: true });
whenParsed(startOnce);
