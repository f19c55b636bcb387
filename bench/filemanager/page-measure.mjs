// Page-side measurement code, shared by the Chromium and the host runs: each
// export is the body of an async function that runs inside the application
// page and returns plain JSON.

import { VAULT_DB_HELPERS } from '../../tests/support/vault-db-page.mjs';
import { V1_DB_NAME } from './store-paths.mjs';

// Fills the store with `count` records whose ciphertext holds `bytes` random
// bytes (as Base64, the way vaults are stored), in the store's own layout;
// with `v1`, the same records also go whole into a version-1 database of
// their own (V1_DB_NAME), as the version-1 store kept them. A transaction
// takes up to 8 MB of records. Returns the count.
export const SEED = (count, bytes, { v1 = false, blobs = false } = {}) => `
  ${VAULT_DB_HELPERS}
  const openV1 = () => new Promise((ok, fail) => {
    const r = indexedDB.open(${JSON.stringify(V1_DB_NAME)}, 1);
    r.onupgradeneeded = () => {
      const s = r.result.createObjectStore('vaults', { keyPath: 'id' });
      s.createIndex('createdAt', 'createdAt', { unique: false });
      s.createIndex('fileName', 'fileName', { unique: false });
    };
    r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error);
  });
  const inTx = (db, names, work) => new Promise((ok, fail) => {
    const tx = db.transaction(names, 'readwrite');
    work(tx);
    tx.oncomplete = ok; tx.onabort = () => fail(tx.error);
  });
  const db = await vaultDb();
  const v1 = ${v1} ? await openV1() : null;
  await inTx(db, ['vaults', 'ciphertexts'], (tx) => { tx.objectStore('vaults').clear(); tx.objectStore('ciphertexts').clear(); });
  if (v1) await inTx(v1, ['vaults'], (tx) => tx.objectStore('vaults').clear());
  const chunk = new Uint8Array(Math.min(${bytes}, 65536));
  const body = new Uint8Array(${bytes});
  for (let at = 0; at < body.length; at += chunk.length) { crypto.getRandomValues(chunk); body.set(chunk.subarray(0, Math.min(chunk.length, body.length - at)), at); }
  let binary = '';
  for (let i = 0; i < body.length; i += 0x8000) binary += String.fromCharCode(...body.subarray(i, i + 0x8000));
  const ciphertext = btoa(binary);
  const base = Date.parse('2026-01-01T00:00:00.000Z');
  const record = (i) => ({
    version: 1, format: 'velmora-web', algorithm: 'AES-GCM', keyLength: 256, id: 'bench-' + String(i).padStart(6, '0'),
    fileName: 'file-' + i + '.bin', mimeType: 'application/octet-stream', size: ${bytes},
    createdAt: new Date(base + (i % 97) * 60000).toISOString(), expiresAt: i % 3 ? null : '2030-01-01T00:00:00.000Z',
    maxOpens: i % 5, openCount: 0, salt: 'AAAAAAAAAAAAAAAAAAAAAA==', iv: 'AAAAAAAAAAAAAAAA', ciphertext,
    displayName: 'File ' + i + '.bin', savedAt: new Date(base).toISOString(),
  });
  const perTx = Math.max(1, Math.floor((8 << 20) / ${bytes}));
  for (let start = 0; start < ${count}; start += perTx) {
    const batch = [];
    for (let i = start; i < Math.min(start + perTx, ${count}); i += 1) batch.push(record(i));
    // The application keeps a ciphertext as a Blob of its text; as strings,
    // 37 x 20 MB pass WebKit's 1 GiB quota for the origin, while Chromium
    // refused that many Blobs made at once ("Failed to write blobs").
    await putVaultRecords(db, ${blobs} ? batch.map((r) => ({ ...r, ciphertext: new Blob([r.ciphertext]) })) : batch);
    if (v1) await inTx(v1, ['vaults'], (tx) => { for (const r of batch) tx.objectStore('vaults').put(r); });
  }
  db.close();
  v1?.close();
  return ${count};
`;

// How many of the seeded records a search for `term` finds (names "File <i>.bin").
export function seededMatches(count, term) {
  let n = 0;
  for (let i = 0; i < count; i += 1) if (`file ${i}.bin`.includes(term.toLowerCase())) n += 1;
  return n;
}

// Shared by the render measurements: `painted()` resolves in a task after the
// next frame (a frame callback, then a task: the task runs once that frame's
// style, layout and paint are done); `watchGrid(onFirst)` follows the cards
// going into the grid (at any depth) and resolves `first` when the cards in it
// cover the window (the last card starts at or below the window's bottom, or
// every card is in; reading its place lays the grid out at that moment) and
// `all` when all `count` cards are in. `onFirst` runs at each insertion until
// the window is covered, before anything else can.
const WATCH = (count) => `
  const grid = document.getElementById('fmGrid');
  const painted = () => new Promise((ok) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => ok();
    channel.port2.postMessage(null);
  }));
  const cards = () => grid.getElementsByClassName('win-fm-card');
  const watchGrid = (onFirst = () => {}) => {
    let firstDone = false;
    let resolveFirst;
    let resolveAll;
    const first = new Promise((ok) => { resolveFirst = ok; });
    const all = new Promise((ok) => { resolveAll = ok; });
    const observer = new MutationObserver(() => {
      const n = cards().length;
      if (!firstDone && n > 0) {
        const at = performance.now();
        const extra = onFirst();
        if (n === ${count} || cards()[n - 1].getBoundingClientRect().top >= innerHeight) {
          firstDone = true;
          resolveFirst({ at, cards: n, ...extra });
        }
      }
      if (n === ${count}) { observer.disconnect(); resolveAll(performance.now()); }
    });
    observer.observe(grid, { childList: true, subtree: true });
    return { first, all };
  };
`;

// One render through the application, from an empty grid: the File manager
// navigation item is clicked (which renders the view) and the time runs until
// the cards covering the window are in the grid and painted, and until all
// cards are in the grid and painted. Also times a bare read of what the
// render reads (every record's descriptive members) through IndexedDB.
export const RENDER_ONCE = (count) => `
  ${WATCH(count)}
  document.querySelector('.win-nav__item[data-view="create"]').click();
  grid.replaceChildren();
  await new Promise((ok) => requestAnimationFrame(() => ok()));
  const { first, all } = watchGrid();
  // The longest the page's event loop went without running a 5 ms timer,
  // from the click until every card is painted.
  let stall = 0;
  let ticking = true;
  let lastTick = performance.now();
  const tick = () => {
    const now = performance.now();
    stall = Math.max(stall, now - lastTick);
    lastTick = now;
    if (ticking) setTimeout(tick, 5);
  };
  setTimeout(tick, 5);
  const start = performance.now();
  document.querySelector('.win-nav__item[data-view="filemanager"]').click();
  const screen = await first;
  await painted();
  const firstOnScreen = performance.now() - start;
  let allIn = screen.at - start;
  let allOnScreen = firstOnScreen;
  if (screen.cards !== ${count}) {
    allIn = (await all) - start;
    await painted();
    allOnScreen = performance.now() - start;
  }
  ticking = false;
  const firstIn = screen.at - start;
  const readStart = performance.now();
  const db = await new Promise((ok) => { const r = indexedDB.open('VelmoraDB'); r.onsuccess = () => ok(r.result); });
  const records = await new Promise((ok) => { const g = db.transaction('vaults').objectStore('vaults').getAll(); g.onsuccess = () => ok(g.result); });
  const readOnly = performance.now() - readStart;
  db.close();
  if (records.length !== ${count}) throw new Error('store holds ' + records.length);
  const ids = [...cards()].map((card) => card.dataset.id).sort().join();
  const complete = ids === records.map((r) => r.id).sort().join();
  return { firstIn, firstOnScreen, firstCards: screen.cards, allIn, allOnScreen, readOnly, complete, stall };
`;

// Imports `count` small vault files through the File manager's file input
// and times it until the success toast for all of them is shown.
export const IMPORT_ONCE = (count) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  await new Promise((ok) => { const tx = db.transaction(['vaults', 'ciphertexts'], 'readwrite'); tx.objectStore('vaults').clear(); tx.objectStore('ciphertexts').clear(); tx.oncomplete = ok; });
  db.close();
  document.getElementById('toastRoot').replaceChildren();
  const ciphertext = btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(1024))));
  const transfer = new DataTransfer();
  for (let i = 0; i < ${count}; i += 1) {
    const doc = { version: 1, format: 'velmora-web', algorithm: 'AES-GCM', keyLength: 256, id: 'imp-' + i,
      fileName: 'doc-' + i + '.txt', mimeType: 'text/plain', size: 1024, createdAt: new Date().toISOString(),
      expiresAt: null, maxOpens: 0, openCount: 0, salt: 'AAAAAAAAAAAAAAAAAAAAAA==', iv: 'AAAAAAAAAAAAAAAA', ciphertext };
    transfer.items.add(new File([JSON.stringify(doc)], 'doc-' + i + '.vault'));
  }
  const input = document.getElementById('fmImportInput');
  const toasts = document.getElementById('toastRoot');
  const done = () => [...toasts.querySelectorAll('.win-toast.is-success')].some((t) => t.textContent.includes('${count}'));
  const finished = new Promise((ok) => {
    const observer = new MutationObserver(() => { if (done()) { observer.disconnect(); ok(performance.now()); } });
    observer.observe(toasts, { childList: true, subtree: true });
  });
  const start = performance.now();
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  return (await finished) - start;
`;

// Where the time to the first screen goes. The same click as RENDER_ONCE, but
// the moment the first cards are in the grid the page is made to resolve
// style, then layout, each forced on its own and timed; what follows until
// the frame is on screen is paint. The read is timed apart, as a getAll on a
// connection already open (the application keeps one), and the DOM build is
// what remains of the time to the first cards in (sorting included). "rest"
// runs from that frame until all cards are in and painted. Forcing the phases
// one by one costs a little against a render left alone.
export const BREAKDOWN_ONCE = (count) => `
  ${WATCH(count)}
  document.querySelector('.win-nav__item[data-view="create"]').click();
  grid.replaceChildren();
  const db = await new Promise((ok) => { const r = indexedDB.open('VelmoraDB'); r.onsuccess = () => ok(r.result); });
  const readStart = performance.now();
  const records = await new Promise((ok) => { const g = db.transaction('vaults').objectStore('vaults').getAll(); g.onsuccess = () => ok(g.result); });
  const read = performance.now() - readStart;
  db.close();
  if (records.length !== ${count}) throw new Error('store holds ' + records.length);
  await new Promise((ok) => requestAnimationFrame(() => ok()));
  const { first, all } = watchGrid(() => {
    const before = performance.now();
    const last = cards()[cards().length - 1];
    getComputedStyle(last).getPropertyValue('color');
    const styled = performance.now();
    void last.offsetTop;
    return { style: styled - before, layout: performance.now() - styled };
  });
  const start = performance.now();
  document.querySelector('.win-nav__item[data-view="filemanager"]').click();
  const screen = await first;
  const laidOut = screen.at + screen.style + screen.layout;
  await painted();
  const firstPainted = performance.now();
  let end = firstPainted;
  if (screen.cards !== ${count}) {
    await all;
    await painted();
    end = performance.now();
  }
  return {
    read,
    build: screen.at - start - read,
    style: screen.style,
    layout: screen.layout,
    paint: firstPainted - laidOut,
    firstScreen: firstPainted - start,
    rest: end - firstPainted,
  };
`;

// One draw of the File manager grid by `path` (window.storePaths: "current"
// or "v1", see store-paths.mjs) with the view shown: as entered
// ("render"), with a search typed ("search", `term`) or in another order
// ("sort": by name). Times the first screen of cards painted and all
// `shown` cards painted, from the call.
export const PATH_ONCE = (path, action, shown, term) => `
  ${WATCH(shown)}
  if (!document.querySelector('.win-view[data-view="filemanager"].is-active')) {
    document.querySelector('.win-nav__item[data-view="filemanager"]').click();
  }
  const { render, setSearch, setSort } = window.storePaths[${JSON.stringify(path)}];
  setSearch(${JSON.stringify(action === 'search' ? term : '')});
  setSort(${JSON.stringify(action === 'sort' ? 'name-asc' : 'date-desc')});
  grid.replaceChildren();
  await painted();
  const { first, all } = watchGrid();
  const start = performance.now();
  render();
  const screen = await first;
  await painted();
  const firstOnScreen = performance.now() - start;
  let allOnScreen = firstOnScreen;
  if (screen.cards !== ${shown}) {
    await all;
    await painted();
    allOnScreen = performance.now() - start;
  }
  return { firstOnScreen, allOnScreen, cards: cards().length };
`;

// The time `path`'s store takes to count the records (the version-1 store
// had only its read of every record whole).
export const COUNT_ONCE = (path) => `
  const start = performance.now();
  const n = await window.storePaths[${JSON.stringify(path)}].count();
  return { ms: performance.now() - start, n };
`;

// Installed before the page's own scripts where the harness can (Chromium):
// each text the File manager's count takes, with its moment, so the moment
// the count is shown is not bounded below by when the harness gets to ask.
export const COUNT_WATCH = `
  window.__fmCountTexts = [];
  new MutationObserver(() => {
    const text = document.getElementById('fmCount')?.textContent;
    const seen = window.__fmCountTexts;
    if (text !== undefined && seen.at(-1)?.text !== text) seen.push({ at: performance.now(), text });
  }).observe(document, { subtree: true, childList: true, characterData: true });
`;

// Since the page's navigation started: when the application's count shows
// `n` (as COUNT_WATCH saw it when installed, else at the first frame this
// finds it), and when the document had been parsed and its scripts run
// (DOMContentLoaded handlers done), which is where the application starts.
export const APP_COUNT_SHOWN = (n) => `
  const text = ${JSON.stringify(String(n))};
  const watched = () => window.__fmCountTexts?.find((e) => e.text === text)?.at;
  const shown = await new Promise((ok) => {
    const check = () => {
      if (window.__fmCountTexts) {
        if (watched() !== undefined) ok(watched());
        else requestAnimationFrame(check);
      } else if (document.getElementById('fmCount')?.textContent === text) ok(performance.now());
      else requestAnimationFrame(check);
    };
    check();
  });
  return { shown, started: performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd ?? 0 };
`;
