// Share links at start, share-link clicks inside the host, drops anywhere on
// the window. Where a link or a drop leads belongs to other views; start-up
// hands in those actions:
//   importVaults(files)   import .vault files into the store
//   startCreate(file)     show the Create view with the file as its file
//   unlockVault(id)       ask for a stored vault's password and open it
//   startOpen(file)       show the Open view with the file as its vault
import { initDropHandling } from './drop-anywhere.js';
import { hostHandsFiles } from '../host/bridge.js';
import { listenForHostFiles } from '../host/host-files.js';
import { isVaultFileName } from './drop-routing.js';
import { handleShareLinkClicks } from './share-link-click.js';

export { resolveSharedLink } from './shared-vault.js';

// The area's window-wide handlers: drops anywhere on the window, and clicks
// on this window's own share links (inside the host).
export function initShare(actions) {
  initDropHandling(actions);
  // In the desktop app the host hands over dropped and given files itself.
  if (hostHandsFiles(window))
    listenForHostFiles({ startCreate: actions.startCreate, startOpen: actions.startOpen, isVault: isVaultFileName });
  handleShareLinkClicks(actions.unlockVault);
}
