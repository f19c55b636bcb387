// Inside the desktop host a browser download is not fire-and-forget: the host
// reports into the window that started it whether the file really arrived,
// as DOM events on the window, named DOWNLOAD_EVENT, whose detail is
//   { uri, state: 'started' }
//   { uri, state: 'finished', path }
//   { uri, state: 'failed', folder, reason }
// where `uri` is the address the download was started from (a blob: URL).
import { EVENTS } from './protocol.js';

export const DOWNLOAD_EVENT = EVENTS.download;

// A download the host never hears of (refused before it started) must not
// leave the caller waiting for ever; once started, it ends in finished or failed.
export const START_PATIENCE_MS = 20000;
export const NOT_STARTED_REASON = 'il download non è partito';

// Resolves with { ok: true, path } or { ok: false, folder, reason } for the
// download of `uri`. Listen before the download is started.
export function watchDownload(target, uri, { startPatienceMs = START_PATIENCE_MS } = {}) {
  return new Promise((resolve) => {
    let timer = setTimeout(() => finish({ ok: false, folder: '', reason: NOT_STARTED_REASON }), startPatienceMs);
    function finish(outcome) {
      clearTimeout(timer);
      target.removeEventListener(DOWNLOAD_EVENT, onReport);
      resolve(outcome);
    }
    function onReport(event) {
      const report = event.detail;
      if (!report || report.uri !== uri) return;
      if (report.state === 'started') {
        clearTimeout(timer);
        timer = undefined;
      } else if (report.state === 'finished') {
        finish({ ok: true, path: String(report.path ?? '') });
      } else if (report.state === 'failed') {
        finish({ ok: false, folder: String(report.folder ?? ''), reason: String(report.reason ?? '') });
      }
    }
    target.addEventListener(DOWNLOAD_EVENT, onReport);
  });
}
