// Share links at start, share-link clicks inside the host, drop-anywhere import.
import { initDropHandling } from './drop-anywhere.js';
import { handleShareLinkClicks } from './share-link-click.js';

export { resolveSharedLink, openSharedVault } from './shared-vault.js';

// The area's window-wide handlers: drops anywhere on the window, and clicks
// on this window's own share links (inside the host).
export function initDropAnywhere() {
  initDropHandling();
  handleShareLinkClicks();
}
