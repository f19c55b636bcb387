// When the vault store is lost for the rest of the page's life (see
// store/vault-store.js), the user is told so, with a way to reload: an
// unexplained empty library or a "not a valid vault" would be a lie.
import { onVaultStoreLost } from '../../store/vault-store.js';
import { t } from '../i18n/i18n.js';
import { toast } from './toast.js';

export function noticeLostVaultStore(reload = () => window.location.reload()) {
  return onVaultStoreLost(() => {
    toast(t('store.lost'), 'error', undefined, {
      action: {
        id: 'reload',
        label: t('store.reload'),
        run: () => {
          reload();
          return true;
        },
      },
    });
  });
}
