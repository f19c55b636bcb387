// The card menu: the same five actions as the card, plus Copy link.
import { t } from '../i18n/i18n.js';
import { fmUnlockFlow, fmDownload, fmCopyLink, fmRenameFlow, fmDeleteFlow } from './fm-flows.js';

export function cardMenuItems(id) {
  return [
    { id: 'open', label: t('fm.open'), icon: 'lock', action: () => fmUnlockFlow(id) },
    { id: 'download', label: t('fm.download'), icon: 'download', action: () => fmDownload(id) },
    { id: 'copylink', label: t('fm.copyLink'), icon: 'copy', action: () => fmCopyLink(id) },
    { id: 'rename', label: t('fm.rename'), icon: 'pencil', action: () => fmRenameFlow(id) },
    { separator: true },
    { id: 'delete', label: t('fm.delete'), icon: 'trash', danger: true, action: () => fmDeleteFlow(id) },
  ];
}
