// Share links at start, share-link clicks inside the host, drops anywhere on
// the window. Where a link or a drop leads belongs to other views; start-up
// hands in those actions:
//   importVaults(files)   import .vault files into the store
//   startCreate(file)     show the Create view with the file as its file
//   unlockVault(id)       ask for a stored vault's password and open it
//   startOpen(file)       show the Open view with the file as its vault
import { initDropHandling } from './drop-anywhere.js';
import { listenForHostFiles } from './host-files.js';
import { handleShareLinkClicks } from './share-link-click.js';

export { resolveSharedLink } from './shared-vault.js';

// The area's window-wide handlers: drops anywhere on the window, and clicks
// on this window's own share links (inside the host).
export function initShare(actions) {
  initDropHandling(actions);
  // In the desktop app the host hands over dropped and given files itself.
  if (window.__VELMORA__?.files) listenForHostFiles({ startCreate: actions.startCreate, startOpen: actions.startOpen });
  handleShareLinkClicks(actions.unlockVault);
}
