// Minimise, maximise and close: through a host's window bridge when the page
// has one, otherwise with what a page can do by itself. With the bridge the
// window is the app's own, so closing asks only while a job runs (and the
// desktop's own close, Alt+F4, asks the same through guardClose); without
// it, closing always asks first.
import { t } from '../i18n/i18n.js';
import { toast, confirmModal } from '../feedback/index.js';
import { windowOperation as bridgeOperation, guardWindowClose } from '../host/bridge.js';
import { initTitleBarFrame } from '../host/title-bar-frame.js';

let jobRunning = () => false;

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

// The question is shown once however often the desktop asks meanwhile.
const closeQuestion = () => document.querySelector('#modalRoot .win-modal[data-question="close"]');

function askBeforeClosing(close) {
  if (closeQuestion()) return;
  confirmModal({
    title: t('window.closeConfirmTitle'),
    text: t('window.closeConfirmText'),
    confirmLabel: t('modal.confirm'),
    danger: true,
    onConfirm: () => {
      if (close) close();
      else if (window.opener) window.close();
      else toast(t('window.closeUnsupported'), 'info');
    },
  });
  const box = document.querySelector('#modalRoot .win-modal');
  if (box) box.dataset.question = 'close';
}

// Whether the window closes at once: only a window of the app's own (a
// bridge with close) while no job runs.
export function closesWithoutAsking(hasBridgeClose, running) {
  return hasBridgeClose && !running;
}

export function closeWindow() {
  const close = bridgeOperation('close');
  if (closesWithoutAsking(Boolean(close), jobRunning())) close();
  else askBeforeClosing(close);
}

// `options.jobRunning()`: whether a Create or Open is under way.
export function initWindowControls(options = {}) {
  if (typeof options.jobRunning === 'function') jobRunning = options.jobRunning;
  document.getElementById('winMinimize')?.addEventListener('click', minimizeWindow);
  document.getElementById('winMaximize')?.addEventListener('click', toggleMaximizeWindow);
  document.getElementById('winClose')?.addEventListener('click', closeWindow);
  // The desktop's close: at once when idle, else the same question.
  guardWindowClose(() => {
    if (!jobRunning()) return true;
    askBeforeClosing(bridgeOperation('close'));
    return false;
  });
  initTitleBarFrame(document.querySelector('.win-titlebar'));
}
