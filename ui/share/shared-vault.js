// Leading a share link to its vault: the File manager, then, once the view has
// appeared, the vault's password dialog, which `unlockVault(id)` opens.
import { t } from '../i18n/i18n.js';
import { dbGetMeta } from '../../store/vault-store.js';
import { toast } from '../feedback/index.js';
import { switchView } from '../frame/index.js';
import { sharedIdFrom } from '../../engine/share-link.js';

export const UNLOCK_DELAY_MS = 300;

export async function openSharedVault(id, unlockVault) {
  let record = null;
  try {
    record = await dbGetMeta(id);
  } catch {
    // A store that cannot be read holds no vault this link could lead to.
  }
  if (!record) {
    toast(t('fm.notFoundShared'), 'error');
    return false;
  }
  switchView('filemanager');
  setTimeout(() => unlockVault(id), UNLOCK_DELAY_MS);
  return true;
}

// Run once at start: the page's own address may carry a link's `v`.
export async function resolveSharedLink(unlockVault) {
  const id = sharedIdFrom(window.location.href);
  if (!id) return;
  await openSharedVault(id, unlockVault);
}
