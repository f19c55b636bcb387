// Minimise, maximise and close: through a host's window bridge when the page
// has one, otherwise with what a page can do by itself.
import { t } from '../i18n/i18n.js';
import { toast, confirmModal } from '../feedback/index.js';
import { windowOperation as bridgeOperation } from '../host/bridge.js';

async function toggleFullScreen() {
  try {
    if (!document.fullscreenElement) await document.documentElement.requestFullscreen();
    else await document.exitFullscreen();
  } catch {
    // A refused full-screen request changes nothing and says nothing.
  }
}

export function minimizeWindow() {
  const minimize = bridgeOperation('minimize');
  if (minimize) minimize();
  else toast(t('window.minimizeUnsupported'), 'info');
}

export function toggleMaximizeWindow() {
  const toggleMaximize = bridgeOperation('toggleMaximize');
  if (toggleMaximize) toggleMaximize();
  else toggleFullScreen();
}

export function closeWindow() {
  confirmModal({
    title: t('window.closeConfirmTitle'),
    text: t('window.closeConfirmText'),
    confirmLabel: t('modal.confirm'),
    danger: true,
    onConfirm: () => {
      const close = bridgeOperation('close');
      if (close) close();
      else if (window.opener) window.close();
      else toast(t('window.closeUnsupported'), 'info');
    },
  });
}

export function initWindowControls() {
  document.getElementById('winMinimize')?.addEventListener('click', minimizeWindow);
  document.getElementById('winMaximize')?.addEventListener('click', toggleMaximizeWindow);
  document.getElementById('winClose')?.addEventListener('click', closeWindow);
}
