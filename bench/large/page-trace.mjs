// What the page was doing when its event loop stalled: page scripts for the
// host benchmark that watch a 10 ms timer and note, beside every long gap,
// what ran in the page around it. Nothing here changes what the page does:
// the notes come from wrapping the platform's own entry points at run time
// (the host's events, bridge calls, IndexedDB requests, storage writes, DOM
// changes, animation frames), so they name the handler or continuation
// that ran, not a guess. WebKitGTK 2.50 has no long-task entries
// (PerformanceObserver.supportedEntryTypes: mark, measure, navigation,
// paint, resource), hence the wrappers.
//
// A gap is the time between two timer ticks. A task that ran inside it
// started after the earlier tick; the notes that fall in [start, end] say
// which one it was. A gap with no note beside it is the web process's own
// work on the page's thread: style, layout and paint of a rendering update
// (the frames note), or a garbage collection (no note at all).

// Installs the watch as window.__pageTrace; `thresholdMs`: the gaps noted.
export function traceInstallScript(thresholdMs = 40) {
  return `
    const previous = window.__pageTrace;
    if (previous) previous.stop();
    const trace = { notes: [], gaps: [], progress: [], maxGap: 0, stops: [] };
    window.__pageTrace = trace;
    const now = () => performance.now();
    const note = (what, start = now(), end = start) => {
      if (trace.notes.length < 20000) trace.notes.push({ what, start, end });
    };
    // Wraps owner[key] (a method) so each call is noted with its duration;
    // a promise it returns is noted again when it settles, together with the
    // time until the next task (the continuations that ran on its answer).
    const wrap = (owner, key, name, { settle = false } = {}) => {
      const original = owner[key];
      if (typeof original !== 'function') return;
      owner[key] = function (...args) {
        const label = typeof name === 'function' ? name.apply(this, args) : name;
        const start = now();
        let value;
        try {
          value = original.apply(this, args);
        } finally {
          note(label, start, now());
        }
        if (settle && value && typeof value.then === 'function') {
          const settled = () => {
            const at = now();
            const channel = new MessageChannel();
            channel.port1.onmessage = () => note(label + ' answered, then', at, now());
            channel.port2.postMessage(0);
          };
          value.then(settled, settled);
        }
        return value;
      };
      trace.stops.push(() => {
        owner[key] = original;
      });
    };

    const dispatch = window.dispatchEvent;
    window.dispatchEvent = function (event) {
      const start = now();
      try {
        return dispatch.call(this, event);
      } finally {
        const detail = event.detail?.stage ? ' ' + event.detail.stage : '';
        note('event ' + event.type + detail, start, now());
        if (event.type === 'velmora:vault-job') trace.progress.push(start);
      }
    };
    trace.stops.push(() => {
      window.dispatchEvent = dispatch;
    });

    // The bridge's calls are fetches of velmora://app/__ipc/<command>.
    wrap(window, 'fetch', (url) => 'bridge ' + decodeURIComponent(String(url).split('/').pop()), { settle: true });
    wrap(Response.prototype, 'text', 'bridge answer read as text', { settle: true });
    wrap(Response.prototype, 'blob', 'bridge answer read as a Blob', { settle: true });
    wrap(IDBObjectStore.prototype, 'put', function () { return 'IndexedDB put ' + this.name; });
    wrap(IDBObjectStore.prototype, 'get', function () { return 'IndexedDB get ' + this.name; });
    wrap(IDBDatabase.prototype, 'transaction', (stores, mode) => 'IndexedDB transaction ' + [stores].flat().join('+') + ' ' + (mode ?? 'readonly'));
    wrap(Blob.prototype, 'slice', 'Blob slice');
    wrap(Storage.prototype, 'setItem', (key) => 'localStorage set ' + key);
    wrap(Storage.prototype, 'getItem', (key) => 'localStorage get ' + key);
    wrap(HTMLInputElement.prototype, 'click', function () { return 'click input#' + this.id; });
    if (navigator.storage?.estimate) wrap(navigator.storage, 'estimate', 'storage estimate', { settle: true });

    const begun = new Map();
    const phases = (type) => {
      const capture = (event) => begun.set(event, now());
      const bubble = (event) => note(type + ' on ' + (event.target?.id || event.target?.nodeName), begun.get(event) ?? now(), now());
      window.addEventListener(type, capture, true);
      window.addEventListener(type, bubble);
      trace.stops.push(() => {
        window.removeEventListener(type, capture, true);
        window.removeEventListener(type, bubble);
      });
    };
    ['change', 'click', 'input'].forEach(phases);

    const mutations = new MutationObserver((records) => {
      const targets = new Set(records.map((r) => r.target.id || r.target.className || r.target.nodeName));
      note('DOM ' + records.length + ' changes: ' + [...targets].slice(0, 6).join(', '));
    });
    mutations.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    trace.stops.push(() => mutations.disconnect());

    let lastFrame = now();
    let frame = requestAnimationFrame(function tick(at) {
      if (at - lastFrame > ${thresholdMs}) note('frames ' + (at - lastFrame).toFixed(0) + ' ms apart', lastFrame, at);
      lastFrame = at;
      frame = requestAnimationFrame(tick);
    });
    trace.stops.push(() => cancelAnimationFrame(frame));

    let last = now();
    const timer = setInterval(() => {
      const at = now();
      const gap = at - last;
      trace.maxGap = Math.max(trace.maxGap, gap);
      if (gap > ${thresholdMs}) trace.gaps.push({ start: last, end: at, ms: gap });
      last = at;
    }, 10);
    trace.stops.push(() => clearInterval(timer));
    trace.stop = () => trace.stops.splice(0).reverse().forEach((stop) => stop());
  `;
}

// Stops the watch; returns { maxGap, gaps: [{ ms, start, during: [text] }],
// progressSpacing }: each gap with its notes (times in ms from the gap's
// start; a note that ran across the gap's start is shown from where it
// began), and the longest time between two of the host's progress reports
// (null with fewer than two).
export function traceCollectScript() {
  return `
    const trace = window.__pageTrace;
    trace.stop();
    window.__pageTrace = undefined;
    const near = 2;
    const gaps = trace.gaps.map((gap) => ({
      ms: gap.ms,
      start: gap.start,
      during: trace.notes
        .filter((n) => n.end >= gap.start - near && n.start <= gap.end + near)
        .map((n) => (n.start - gap.start).toFixed(0) + '..' + (n.end - gap.start).toFixed(0) + ' ms ' + n.what),
    }));
    // The host sends a progress report every 100 ms from its main loop: a
    // longer spacing with no gap of the page's timer beside it is the host's
    // delay (its main loop or the job), not the page's.
    const spacing = trace.progress.slice(1).map((at, i) => at - trace.progress[i]);
    return { maxGap: trace.maxGap, gaps, progressSpacing: spacing.length > 0 ? Math.max(...spacing) : null };
  `;
}

// The gaps as lines for the benchmark's report.
export function traceLines(trace, label) {
  const spacing =
    trace.progressSpacing === null
      ? []
      : [`    ${label}: the host's progress reports at most ${trace.progressSpacing.toFixed(0)} ms apart`];
  return spacing.concat(
    trace.gaps.map(
      (gap) =>
        `    ${label} gap ${gap.ms.toFixed(0)} ms at ${(gap.start / 1000).toFixed(2)} s: ` +
        (gap.during.length > 0 ? gap.during.join('; ') : 'no script ran (garbage collection or the engine itself)'),
    ),
  );
}
