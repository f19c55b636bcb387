// Page-side measurement code, shared by the Chromium and the host runs: each
// export is the body of an async function that runs inside the application
// page and returns plain JSON.

import { VAULT_DB_HELPERS } from '../../tests/support/vault-db-page.mjs';
import { INLINE_CIPHERTEXT_CHARS } from '../../store/vault-record-parts.js';

// Fills the store with `count` records whose ciphertext holds `bytes` random
// bytes (as Base64, the way vaults are stored), in the store's own layout
// (a large ciphertext as a Blob, a small one inline, as the store keeps
// them). A transaction takes up to 8 MB of records. Returns the count.
export const SEED = (count, bytes) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  await new Promise((ok, fail) => {
    const tx = db.transaction([...db.objectStoreNames], 'readwrite');
    for (const name of db.objectStoreNames) tx.objectStore(name).clear();
    tx.oncomplete = ok; tx.onabort = () => fail(tx.error);
  });
  const chunk = new Uint8Array(Math.min(${bytes}, 65536));
  const body = new Uint8Array(${bytes});
  for (let at = 0; at < body.length; at += chunk.length) { crypto.getRandomValues(chunk); body.set(chunk.subarray(0, Math.min(chunk.length, body.length - at)), at); }
  let binary = '';
  for (let i = 0; i < body.length; i += 0x8000) binary += String.fromCharCode(...body.subarray(i, i + 0x8000));
  const ciphertext = btoa(binary);
  const asBlob = ciphertext.length > ${INLINE_CIPHERTEXT_CHARS};
  const base = Date.parse('2026-01-01T00:00:00.000Z');
  const record = (i) => ({
    version: 1, format: 'velmora-web', algorithm: 'AES-GCM', keyLength: 256, id: 'bench-' + String(i).padStart(6, '0'),
    fileName: 'file-' + i + '.bin', mimeType: 'application/octet-stream', size: ${bytes},
    createdAt: new Date(base + (i % 97) * 60000).toISOString(), expiresAt: i % 3 ? null : '2030-01-01T00:00:00.000Z',
    maxOpens: i % 5, openCount: 0, salt: 'AAAAAAAAAAAAAAAAAAAAAA==', iv: 'AAAAAAAAAAAAAAAA',
    ciphertext: asBlob ? new Blob([ciphertext]) : ciphertext,
    displayName: 'File ' + i + '.bin', savedAt: new Date(base).toISOString(),
  });
  const perTx = Math.max(1, Math.floor((8 << 20) / ${bytes}));
  for (let start = 0; start < ${count}; start += perTx) {
    const batch = [];
    for (let i = start; i < Math.min(start + perTx, ${count}); i += 1) batch.push(record(i));
    await putVaultRecords(db, batch);
  }
  db.close();
  return ${count};
`;

// How many of the seeded records a search for `term` finds (names "File <i>.bin").
export function seededMatches(count, term) {
  let n = 0;
  for (let i = 0; i < count; i += 1) if (`file ${i}.bin`.includes(term.toLowerCase())) n += 1;
  return n;
}

// The search typed, one keystroke at a time.
export const SEARCH_KEYS = ['1', '12', '123'];

// Page-side helpers: `painted()` resolves in a task after the next frame
// (its style, layout and paint done); `stalls()` starts a 5 ms timer and
// returns a function that stops it and gives the longest gap between its
// runs (the page's longest stall meanwhile); `drawn()` the cards in the
// grid and the set size they tell.
const HELPERS = `
  const painted = () => new Promise((ok) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => ok();
    channel.port2.postMessage(null);
  }));
  const stalls = () => {
    let last = performance.now();
    let longest = 0;
    const timer = setInterval(() => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
    }, 5);
    return () => { clearInterval(timer); return Math.max(longest, performance.now() - last); };
  };
  const cards = () => document.querySelectorAll('#fmGrid .win-fm-card');
  const setSize = () => Number(cards()[0]?.getAttribute('aria-setsize') ?? 0);
  const main = document.querySelector('.win-main');
  const timed = async (act, until) => {
    const start = performance.now();
    act();
    for (;;) {
      await painted();
      if (until()) return performance.now() - start;
    }
  };
`;

// Enters the File manager (from another view) and times, from the click:
// the first cards painted ("first screen") and the list whole (every card
// reachable: its set size is the store's count). After a restart nothing is
// in memory and both wait for the listing read; within a session the list
// in memory draws at once and the read follows.
export const ENTER_ONCE = (count) => `
  ${HELPERS}
  document.querySelector('.win-nav__item[data-view="create"]').click();
  await painted();
  const stop = stalls();
  const start = performance.now();
  document.querySelector('.win-nav__item[data-view="filemanager"]').click();
  let firstScreen = null;
  for (;;) {
    await painted();
    if (firstScreen === null && cards().length > 0) firstScreen = performance.now() - start;
    if (setSize() === ${count}) break;
  }
  const allReachable = performance.now() - start;
  return { firstScreen, allReachable, cards: cards().length, stall: stop() };
`;

// With the File manager shown and its list whole: each keystroke of the
// search painted, a sort painted, scroll steps of a screen painted, the
// jump to the last card by keyboard and by scrolling, and the longest stall
// over all of it. Leaves the search empty and the order the default.
export const INTERACT_ONCE = (count, matches) => `
  ${HELPERS}
  const search = document.getElementById('fmSearch');
  const sort = document.getElementById('fmSort');
  main.scrollTop = 0;
  await painted();
  const stop = stalls();
  const type = (text) => { search.value = text; search.dispatchEvent(new Event('input', { bubbles: true })); };
  const keys = [];
  for (const text of ${JSON.stringify(SEARCH_KEYS)}) keys.push(await timed(() => type(text), () => setSize() === ${JSON.stringify(matches)}[keys.length]));
  await timed(() => type(''), () => setSize() === ${count});
  const sorted = await timed(() => { sort.value = 'name-asc'; sort.dispatchEvent(new Event('change', { bubbles: true })); },
    () => cards()[0]?.dataset.id === 'bench-000000');
  await timed(() => { sort.value = 'date-desc'; sort.dispatchEvent(new Event('change', { bubbles: true })); }, () => true);
  const steps = [];
  for (let i = 0; i < 10; i += 1) {
    const before = main.scrollTop;
    steps.push(await timed(() => { main.scrollTop = before + main.clientHeight; }, () => true));
  }
  main.scrollTop = 0;
  await painted();
  cards()[0].querySelector('[data-action="open"]').focus();
  const endKey = await timed(
    () => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true, cancelable: true })),
    () => document.activeElement?.closest('.win-fm-card')?.getAttribute('aria-posinset') === '${count}',
  );
  main.scrollTop = 0;
  await painted();
  const toEnd = await timed(() => { main.scrollTop = main.scrollHeight; },
    () => [...cards()].some((c) => c.getAttribute('aria-posinset') === '${count}'));
  main.scrollTop = 0;
  await painted();
  return { keys, sorted, steps, endKey, toEnd, stall: stop() };
`;

// Clears the library through the File manager's own button and dialog, and
// resolves once the count shows 0.
export const CLEAR_ALL = `
  ${HELPERS}
  document.querySelector('.win-nav__item[data-view="filemanager"]').click();
  await painted();
  document.getElementById('fmClearBtn').click();
  await painted();
  document.getElementById('modalConfirmBtn').click();
  for (;;) {
    await painted();
    if (document.getElementById('fmCount').textContent === '0') return true;
  }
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
// finds it).
export const APP_COUNT_SHOWN = (n) => `
  const text = ${JSON.stringify(String(n))};
  const watched = () => window.__fmCountTexts?.find((e) => e.text === text)?.at;
  return await new Promise((ok) => {
    const check = () => {
      if (window.__fmCountTexts) {
        if (watched() !== undefined) ok(watched());
        else requestAnimationFrame(check);
      } else if (document.getElementById('fmCount')?.textContent === text) ok(performance.now());
      else requestAnimationFrame(check);
    };
    check();
  });
`;
