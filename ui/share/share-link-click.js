// Inside the desktop host a share link points at the host's private origin,
// which no outside browser can open, and the host hands only http, https,
// mailto and tel links to the system. A click on one of this window's own
// share links therefore leads to the vault right here: the File manager and
// the vault's password dialog (`unlockVault(id)`), as a link does at start.
// In a plain browser the link opens the application in a new tab, which
// resolves it there.
import { findHostBridge } from '../host/bridge.js';
import { isOwnShareLink, sharedIdFrom } from '../../engine/share-link.js';
import { openSharedVault } from './shared-vault.js';

export function handleShareLinkClicks(unlockVault, scope = window) {
  scope.document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || !findHostBridge(scope)) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || !isOwnShareLink(link.href, scope.location.href)) return;
    event.preventDefault();
    openSharedVault(sharedIdFrom(link.href), unlockVault);
  });
}
