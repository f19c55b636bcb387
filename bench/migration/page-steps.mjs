// Page-side steps of the migration benchmark: each export is the body of an
// async function run in a page of the application's origin, returning JSON.
import { VAULT_DB_HELPERS } from '../../tests/support/vault-db-page.mjs';
import { DB_NAME } from '../../store/vault-store.js';

export const FRESH_DB_NAME = 'VelmoraBenchFresh';

// `record(i)`: the seeded record i, its ciphertext `bytes` random bytes as
// Base64, members in the order the application writes them. Each record gets
// a string of its own (the same random bytes): Chromium refused Blobs made
// over and over of one string once 500 MB of them were written ("Failed to
// write blobs"), but not Blobs of strings of their own, as the migration
// makes them from the records it reads.
const RECORDS = (bytes) => `
  const body = new Uint8Array(${bytes});
  for (let at = 0; at < body.length; at += 65536) crypto.getRandomValues(body.subarray(at, at + 65536));
  let binary = '';
  for (let i = 0; i < body.length; i += 0x8000) binary += String.fromCharCode(...body.subarray(i, i + 0x8000));
  const ciphertext = btoa(binary);
  const base = Date.parse('2026-01-01T00:00:00.000Z');
  const record = (i) => ({
    version: 1, format: 'velmora-web', algorithm: 'AES-GCM', keyLength: 256, id: 'bench-' + String(i).padStart(6, '0'),
    fileName: 'file-' + i + '.bin', mimeType: 'application/octet-stream', size: ${bytes},
    createdAt: new Date(base + (i % 97) * 60000).toISOString(), expiresAt: i % 3 ? null : '2030-01-01T00:00:00.000Z',
    maxOpens: i % 5, openCount: 0, salt: 'AAAAAAAAAAAAAAAAAAAAAA==', iv: 'AAAAAAAAAAAAAAAA',
    ciphertext: (' ' + ciphertext).slice(1),
    displayName: 'File ' + i + '.bin', savedAt: new Date(base).toISOString(),
  });
  // Up to 8 MB of records per transaction.
  const perTx = Math.max(1, Math.floor((8 << 20) / ${bytes}));
  const inTx = (db, names, work) => new Promise((ok, fail) => {
    const tx = db.transaction(names, 'readwrite', { durability: 'strict' });
    work(tx);
    tx.oncomplete = ok;
    tx.onabort = () => fail(tx.error);
  });
  const openNew = (name, version, upgrade) => new Promise((ok, fail) => {
    const r = indexedDB.open(name, version);
    r.onupgradeneeded = () => upgrade(r.result);
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
  const deleteDb = (name) => new Promise((ok, fail) => {
    const r = indexedDB.deleteDatabase(name);
    r.onsuccess = ok;
    r.onerror = () => fail(r.error);
    r.onblocked = () => fail(new Error(name + ': delete blocked'));
  });
  const createVaults = (db) => {
    const s = db.createObjectStore('vaults', { keyPath: 'id' });
    s.createIndex('createdAt', 'createdAt', { unique: false });
    s.createIndex('fileName', 'fileName', { unique: false });
  };
`;

// The reference: the same records written into a fresh database in the
// store's layout (the ciphertext apart, a large one as a Blob of its text, a
// small one inline, and the card, the way store/vault-record-parts.js keeps
// them), up to 8 MB per transaction, strict
// durability; then the database is deleted again (WebKit's 1 GiB quota does
// not hold the largest case twice). Returns { ms, refused }: the milliseconds
// of the writes, and the error of a write the browser refused, if one was.
export const FRESH_WRITE = (count, bytes) => `
  ${VAULT_DB_HELPERS}
  ${RECORDS(bytes)}
  const db = await openNew(${JSON.stringify(FRESH_DB_NAME)}, 3, (d) => {
    createVaults(d);
    d.createObjectStore('ciphertexts');
    d.createObjectStore('cards', { keyPath: 'id' });
  });
  const start = performance.now();
  let refused = null;
  for (let first = 0; first < ${count} && !refused; first += perTx) {
    await inTx(db, ['vaults', 'ciphertexts', 'cards'], (tx) => {
      for (let i = first; i < Math.min(first + perTx, ${count}); i += 1) {
        const { meta, apart } = splitRecord(record(i));
        tx.objectStore('vaults').put(meta);
        tx.objectStore('ciphertexts').put(storedPart(apart), meta.id);
        tx.objectStore('cards').put(cardOf(meta));
      }
    }).catch((error) => {
      refused = String(error);
    });
  }
  const ms = performance.now() - start;
  db.close();
  await deleteDb(${JSON.stringify(FRESH_DB_NAME)});
  return { ms, refused };
`;

// The application's database replaced by a version-1 one holding the same
// records whole, as the version-1 store kept them (the page's own connection
// steps aside for the delete). Returns the milliseconds of the writes.
export const WRITE_VERSION_1 = (count, bytes) => `
  ${RECORDS(bytes)}
  await deleteDb(${JSON.stringify(DB_NAME)});
  const db = await openNew(${JSON.stringify(DB_NAME)}, 1, createVaults);
  const start = performance.now();
  for (let first = 0; first < ${count}; first += perTx) {
    await inTx(db, ['vaults'], (tx) => {
      for (let i = first; i < Math.min(first + perTx, ${count}); i += 1) tx.objectStore('vaults').put(record(i));
    });
  }
  const ms = performance.now() - start;
  db.close();
  return ms;
`;

// Waits, in the application's page, until all `count` records are migrated
// (every one has its ciphertext apart: the move writes the entry and the
// record without its ciphertext in one transaction; and its card), looking
// every 100 ms with counts of the ciphertexts and cards stores. Returns, in
// ms since the page's navigation started, when the first, the half and the
// last record had moved, and when the last card was written (`all`; or,
// when nothing moved for two minutes, `stoppedAt`: how many records had);
// then counts the records and those that still hold their ciphertext.
export const MIGRATED = (count) => `
  const moved = () => new Promise((ok) => {
    const r = indexedDB.open(${JSON.stringify(DB_NAME)});
    r.onsuccess = () => {
      const db = r.result;
      if (!db.objectStoreNames.contains('cards')) { db.close(); ok([0, 0]); return; }
      const tx = db.transaction(['ciphertexts', 'cards']);
      const c = tx.objectStore('ciphertexts').count();
      const k = tx.objectStore('cards').count();
      tx.oncomplete = () => { db.close(); ok([c.result, k.result]); };
      tx.onabort = () => { db.close(); ok([0, 0]); };
    };
    r.onerror = () => ok([0, 0]);
  });
  const at = {};
  let progress = { n: 0, at: performance.now() };
  for (;;) {
    const [n, cards] = await moved();
    const now = performance.now();
    if (n > 0) at.first ??= now;
    if (n >= ${count} / 2) at.half ??= now;
    if (n >= ${count}) at.moved ??= now;
    if (n >= ${count} && cards >= ${count}) { at.all = now; break; }
    if (n + cards !== progress.n) progress = { n: n + cards, at: now };
    // No record moved for two minutes: the migration has stopped short.
    if (now - progress.at > 120000) { at.stoppedAt = Math.min(n, cards); break; }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const records = await new Promise((ok) => {
    const all = db.transaction('vaults').objectStore('vaults').getAll();
    all.onsuccess = () => ok({ n: all.result.length, whole: all.result.filter((r) => 'ciphertext' in r).length });
  });
  db.close();
  return { ...at, records };
`;
