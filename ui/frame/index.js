// The window frame: views, details tabs, status bar, theme, language switch,
// global search, shortcuts, reveal buttons and window controls.
import './theme.css';
import './layout.css';
import './components.css';
import './views.css';
import { initNavigation } from './views.js';
import { initDetailsTabs } from './details-tabs.js';
import { initThemeToggle } from './theme.js';
import { initLanguageSwitch } from './language-switch.js';
import { initGlobalSearch } from './global-search.js';
import { initShortcuts } from './shortcuts.js';
import { initRevealButtons } from './reveal.js';
import { initWindowControls } from './window-controls.js';

export { switchView, onViewShown, currentView, activeViewTitle, VIEW_NAMES } from './views.js';
export { selectDetailsPanel } from './details-tabs.js';
export { setStatus } from './status-bar.js';
export { applyTheme } from './theme.js';
export { onGlobalSearch } from './global-search.js';

// Attaches the frame's handlers to their controls. `options.jobRunning()`
// tells the window controls whether a job would be cut off by closing.
export function initFrame(options = {}) {
  initNavigation();
  initDetailsTabs();
  initThemeToggle();
  initLanguageSwitch();
  initGlobalSearch();
  initShortcuts();
  initRevealButtons();
  initWindowControls({ jobRunning: options.jobRunning });
}
