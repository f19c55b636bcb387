// The local library of stored vault records, in two IndexedDB object stores
// keyed by the record's own `id`: `vaults` holds each record's descriptive
// members, `ciphertexts` its ciphertext (as a Blob of its text) and that
// member's place among the others (store/vault-record-parts.js). Records go in and come out whole
// (dbPut, dbGet, dbUpdate); the library's listing reads the descriptive part
// alone (dbGetAllMeta, dbCountVaults), so drawing it never touches the bytes.
// Their meaning belongs to the engine. Views that show the library follow its
// changes through onVaultsChanged; writers never redraw anything themselves.
import { splitRecord, joinRecord, storedPart, holdsStoredPart } from './vault-record-parts.js';
import { crossWindowSignal } from './change-channel.js';

export const DB_NAME = 'VelmoraDB';
// Version 1 kept whole records in `vaults`; version 2 adds `ciphertexts`, and
// their ciphertexts move there after the upgrade.
export const DB_VERSION = 2;
export const STORE_NAME = 'vaults';
export const CIPHERTEXT_STORE = 'ciphertexts';

function createMetaStore(db) {
  const store = db.createObjectStore(STORE_NAME, { keyPath: 'id' });
  store.createIndex('createdAt', 'createdAt', { unique: false });
  store.createIndex('fileName', 'fileName', { unique: false });
}

// Runs inside the version-change transaction, which only adds the
// ciphertexts store: a failure aborts it, and the database stays at the
// version it was. The records themselves move afterwards (moveWholeRecords):
// moving hundreds of megabytes inside this one transaction asks WebKit's
// quota for all of them at once on top of what the records already use, and
// a library of 37 vaults of 20 MB was refused.
function upgrade(db) {
  if (!db.objectStoreNames.contains(STORE_NAME)) createMetaStore(db);
  if (!db.objectStoreNames.contains(CIPHERTEXT_STORE)) db.createObjectStore(CIPHERTEXT_STORE);
}

// The key of the first record (in key order) that still holds its
// ciphertext, or undefined; looks at `vaults` alone, in a read-only
// transaction, so a start with nothing to move writes nothing.
function firstWholeRecord(db) {
  return new Promise((resolve) => {
    const tx = db.transaction(STORE_NAME, 'readonly');
    const request = tx.objectStore(STORE_NAME).openCursor();
    let found;
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) return;
      if (splitRecord(cursor.value).apart) found = cursor.primaryKey;
      else cursor.continue();
    };
    tx.oncomplete = () => resolve(found);
    tx.onabort = () => resolve(undefined);
  });
}

// A transaction of the move takes records until it has moved this many
// bytes of ciphertext or visited this many records (a larger record goes
// alone): each transaction asks WebKit's quota for what it writes on top of
// what the records already use (one transaction for a whole library of
// 20 MB vaults was refused), and a transaction per record made 10,000 small
// records take 7 to 15 times as long as writing them afresh (bench/migration).
const MOVE_BATCH_BYTES = 8 << 20;
const MOVE_BATCH_RECORDS = 500;

const ciphertextBytes = (apart) => {
  const value = apart.ciphertext;
  if (typeof value === 'string') return value.length;
  return value instanceof Blob ? value.size : 0;
};

// Moves the ciphertexts of the records in `range` (from its start, in key
// order) that still hold one, in one read-write transaction over both
// stores: each record is read once, by the cursor, its ciphertext written
// apart and the record without it put back. Stops after `records` records
// or MOVE_BATCH_BYTES. A record whose parts cannot be written stays whole.
// Resolves with { last, done, aborted }: the key of the last record visited,
// whether the range was read to its end, whether the transaction aborted
// (and nothing of it was kept).
function moveBatch(db, range, records = MOVE_BATCH_RECORDS) {
  return new Promise((resolve) => {
    const tx = db.transaction(BOTH_STORES, 'readwrite', { durability: 'strict' });
    const bytes = tx.objectStore(CIPHERTEXT_STORE);
    const request = tx.objectStore(STORE_NAME).openCursor(range);
    let last;
    let done = false;
    let visited = 0;
    let moved = 0;
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) {
        done = true;
        return;
      }
      last = cursor.primaryKey;
      visited += 1;
      const { meta: rest, apart } = splitRecord(cursor.value);
      if (apart) {
        try {
          bytes.put(storedPart(apart), last);
          cursor.update(rest);
          moved += ciphertextBytes(apart);
        } catch (error) {
          console.error('A stored vault was left whole:', error);
        }
      }
      if (visited < records && moved < MOVE_BATCH_BYTES) cursor.continue();
    };
    tx.oncomplete = () => resolve({ last, done, aborted: false });
    tx.onabort = () => {
      console.error('Stored vaults were left whole:', tx.error);
      resolve({ last, done, aborted: true });
    };
  });
}

const after = (key) => IDBKeyRange.lowerBound(key, true);

// Records kept whole (by version 1, or by a move that failed) are moved in
// batches (moveBatch), each in its own transaction, while the page goes on;
// every operation reads a whole record correctly meanwhile. A batch that
// aborts is tried again one record at a time, and a record whose own
// transaction aborts is left whole. Stops when none is left or the
// connection is gone.
async function moveWholeRecords(db) {
  try {
    const first = await firstWholeRecord(db);
    if (first === undefined) return;
    let range = IDBKeyRange.lowerBound(first);
    // After an aborted batch, the key up to which records move one by one.
    let singlyUpTo;
    for (;;) {
      const single = singlyUpTo !== undefined;
      const { last, done, aborted } = await moveBatch(db, range, single ? 1 : MOVE_BATCH_RECORDS);
      if (aborted && !single && last !== undefined) {
        singlyUpTo = last;
        continue;
      }
      if (done || last === undefined) return;
      if (single && indexedDB.cmp(last, singlyUpTo) >= 0) singlyUpTo = undefined;
      range = after(last);
    }
  } catch {
    // The connection closed: the next start goes on.
  }
}

// One connection shared by every operation, opened by the first that needs
// it; callers share its result whether it is pending, open or failed. A
// connection that is lost or an open that failed is not kept: the next
// operation opens afresh. When WebKit's network process (which serves
// IndexedDB) has died, WebKitGTK refuses every new open from the page with an
// UnknownError ("Refresh the page to try again") until the page is reloaded:
// the store then reports itself lost, once, to its onVaultStoreLost listeners.
let connection = null;
const lostConnections = new WeakSet();
const lostListeners = new Set();
let storeLost = false;

// Returns a function that removes the listener.
export function onVaultStoreLost(listener) {
  lostListeners.add(listener);
  return () => lostListeners.delete(listener);
}

export const vaultStoreLost = () => storeLost;

function reportStoreLost() {
  if (storeLost) return;
  storeLost = true;
  for (const listener of [...lostListeners]) {
    try {
      listener();
    } catch (error) {
      console.error('A vault store listener failed:', error);
    }
  }
}

// An open refused because the page lost its IndexedDB server.
async function reopen() {
  try {
    return await openDB();
  } catch (error) {
    if (error?.name === 'UnknownError') reportStoreLost();
    throw error;
  }
}

function forget(db) {
  if (db) lostConnections.add(db);
  connection = null;
}

// The upgrade of a database that holds records failed (its transaction
// aborted: a full disk, say).
class UpgradeFailed extends Error {
  constructor(cause) {
    super('The vault store could not be upgraded.', { cause });
  }
}

// Opens the database at `version`, or at the version it has when undefined.
function openAt(version) {
  return new Promise((resolve, reject) => {
    const request = version === undefined ? indexedDB.open(DB_NAME) : indexedDB.open(DB_NAME, version);
    let upgrading = false;
    request.onupgradeneeded = (event) => {
      upgrading = event.oldVersion > 0;
      upgrade(request.result);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(upgrading ? new UpgradeFailed(request.error) : request.error);
  });
}

// When the upgrade cannot be made, the database is used as it is, version-1
// layout included (whole records in `vaults`, see storesIn): every record
// stays reachable and the next start tries again.
async function openCurrentOrAsIs() {
  try {
    return await openAt(DB_VERSION);
  } catch (error) {
    if (!(error instanceof UpgradeFailed)) throw error;
    console.error(error, error.cause);
    return openAt(undefined);
  }
}

export function openDB() {
  if (!connection) {
    const opening = openCurrentOrAsIs().then((db) => {
      // Fired only when the connection ends without close() being called.
      db.onclose = () => {
        lostConnections.add(db);
        if (connection === opening) connection = null;
      };
      // A newer page wants to upgrade the database: this connection steps
      // aside instead of blocking it; the next operation here opens afresh.
      db.onversionchange = () => {
        db.close();
        lostConnections.add(db);
        if (connection === opening) connection = null;
      };
      if (db.objectStoreNames.contains(CIPHERTEXT_STORE)) moveWholeRecords(db);
      return db;
    });
    connection = opening;
    opening.catch(() => {
      if (connection === opening) connection = null;
    });
  }
  return connection;
}

// Starts opening the shared connection before any operation asks for it:
// the first open after a restart is slow (the browser starts its IndexedDB
// back end and reads the database from disk), so the page asks while it is
// still loading. The first operation then takes the open as it stands; a
// failed one is forgotten like any other, and that operation opens afresh.
export function startOpeningVaultStore() {
  openDB().catch(() => {});
}

// Errors that say the connection itself is gone rather than the request failing.
function connectionLost(db, error) {
  return lostConnections.has(db) || error?.name === 'InvalidStateError' || error?.name === 'UnknownError';
}

// Runs `operation(db)`; when it fails because the connection was lost, once
// more on a new connection.
async function withConnection(operation) {
  const db = await reopen();
  try {
    return await operation(db);
  } catch (error) {
    if (!connectionLost(db, error)) throw error;
    forget(db);
    return operation(await reopen());
  }
}

// Every committed write is announced once its transaction has completed,
// before the writer's own await resumes. Writes made inside batchVaultWrites
// are announced once, when the batch ends, so that importing a hundred files
// redraws the library once. A listener's failure is its own: it is logged and
// never reaches the writer.
const changeListeners = new Set();
let openBatches = 0;
let changedInBatch = false;

// Returns a function that removes the listener.
export function onVaultsChanged(listener) {
  changeListeners.add(listener);
  return () => changeListeners.delete(listener);
}

function reportListenerFailure(error) {
  console.error('A vault store listener failed:', error);
}

function callChangeListeners() {
  for (const listener of [...changeListeners]) {
    try {
      Promise.resolve(listener()).catch(reportListenerFailure);
    } catch (error) {
      reportListenerFailure(error);
    }
  }
}

// The other windows of the profile hear of each announced change too, so a
// count or an emptied library never stays stale in one of them.
const otherWindows = crossWindowSignal('velmora-vault-store', callChangeListeners);

function announceChange() {
  if (openBatches > 0) {
    changedInBatch = true;
    return;
  }
  callChangeListeners();
  otherWindows.announce();
}

// Runs `work` (async) and holds back the announcements of the writes it makes
// until it has settled; then announces once if anything was written.
export async function batchVaultWrites(work) {
  openBatches += 1;
  try {
    return await work();
  } finally {
    openBatches -= 1;
    if (openBatches === 0 && changedInBatch) {
      changedInBatch = false;
      announceChange();
    }
  }
}

const BOTH_STORES = [STORE_NAME, CIPHERTEXT_STORE];

// The object stores of `storeNames` that the database has. A database left
// at version 1 by a failed upgrade has no ciphertexts store: its records are
// whole in `vaults`, and `bytes` is then absent, so every operation keeps
// them whole. (A record whose move failed is kept whole the same way.)
function storesIn(db, storeNames) {
  return storeNames.filter((name) => db.objectStoreNames.contains(name));
}

function storesOf(tx, names) {
  const stores = { meta: tx.objectStore(STORE_NAME) };
  if (names.includes(CIPHERTEXT_STORE)) stores.bytes = tx.objectStore(CIPHERTEXT_STORE);
  return stores;
}

// A write settles only when its transaction has committed; if it aborts for
// any reason, nothing of it was kept and the promise rejects with the cause.
// `action(stores, setResult, fail)` gets the object stores named (both unless
// told): { meta, bytes }.
function write(action, storeNames = BOTH_STORES) {
  return withConnection(
    (db) =>
      new Promise((resolve, reject) => {
        const names = storesIn(db, storeNames);
        const tx = db.transaction(names, 'readwrite', { durability: 'strict' });
        let result;
        tx.oncomplete = () => {
          resolve(result);
          announceChange();
        };
        tx.onabort = () => reject(tx.error ?? new DOMException('The write was aborted.', 'AbortError'));
        const fail = (err) => {
          tx.onabort = () => reject(err);
          try {
            tx.abort();
          } catch {
            reject(err);
          }
        };
        try {
          action(
            storesOf(tx, names),
            (value) => {
              result = value;
            },
            fail,
          );
        } catch (err) {
          fail(err);
        }
      }),
  );
}

// A read settles once the transaction's requests have succeeded.
// `action(stores, done)` calls done(value) with the result.
function read(storeNames, action) {
  return withConnection(
    (db) =>
      new Promise((resolve, reject) => {
        const names = storesIn(db, storeNames);
        const tx = db.transaction(names, 'readonly');
        tx.onabort = () => reject(tx.error ?? new DOMException('The read was aborted.', 'AbortError'));
        action(storesOf(tx, names), resolve);
      }),
  );
}

// Resolves `done` with the result of `request` once it succeeds.
function whenDone(request, done) {
  request.onsuccess = () => done(request.result);
}

// Puts a whole record: its descriptive part, and its ciphertext or, for a
// record without one, no ciphertext left behind under its key. The key is
// checked by the first put, which throws before anything else is asked.
function putWhole(stores, record) {
  if (!stores.bytes) {
    stores.meta.put(record);
    return;
  }
  const { meta, apart } = splitRecord(record);
  stores.meta.put(meta);
  if (apart) stores.bytes.put(storedPart(apart), meta.id);
  else stores.bytes.delete(meta.id);
}

// Reads the record under `id`, both parts, and hands `use` the record whole
// (or null) and the ciphertext entry stored apart (or undefined).
function getWhole(stores, id, use) {
  const metaRequest = stores.meta.get(id);
  if (!stores.bytes) {
    metaRequest.onsuccess = () => use(metaRequest.result ?? null, undefined);
    return;
  }
  const bytesRequest = stores.bytes.get(id);
  // Requests of one transaction succeed in the order they were made.
  bytesRequest.onsuccess = () => {
    const meta = metaRequest.result;
    use(meta === undefined ? null : joinRecord(meta, bytesRequest.result), bytesRequest.result);
  };
}

export function dbPut(record) {
  return write((stores) => putWhole(stores, record));
}

// The whole record under `id`, or null.
export function dbGet(id) {
  return read(BOTH_STORES, (stores, done) => getWhole(stores, id, done));
}

// The descriptive members of the record under `id` (no ciphertext), or null.
export async function dbGetMeta(id) {
  return (await read([STORE_NAME], (stores, done) => whenDone(stores.meta.get(id), done))) ?? null;
}

// Every record whole, in ascending order of `id`. Reads every ciphertext:
// the library's listing uses dbGetAllMeta.
export function dbGetAll() {
  return read(BOTH_STORES, (stores, done) => {
    const metas = stores.meta.getAll();
    if (!stores.bytes) {
      whenDone(metas, done);
      return;
    }
    const keys = stores.bytes.getAllKeys();
    const values = stores.bytes.getAll();
    values.onsuccess = () => {
      // Both lists ascend by key; every ciphertext belongs to a record.
      const records = [];
      let b = 0;
      for (const meta of metas.result) {
        while (b < keys.result.length && indexedDB.cmp(keys.result[b], meta.id) < 0) b += 1;
        const own = b < keys.result.length && indexedDB.cmp(keys.result[b], meta.id) === 0;
        records.push(joinRecord(meta, own ? values.result[b] : null));
      }
      done(records);
    };
  });
}

// The listing is read in pages, in one transaction: the page takes each
// answer in one task, and 10,000 records in one answer held the host's page
// for over a second; a page of this many records takes a few milliseconds.
const META_PAGE_SIZE = 250;

// Every record's descriptive members (no ciphertext), in ascending order of `id`.
export function dbGetAllMeta() {
  return read([STORE_NAME], (stores, done) => {
    const records = [];
    // Keys are in-line (key path `id`): a page's last record holds the key
    // the next page starts after.
    const readPage = (range) => {
      const page = stores.meta.getAll(range, META_PAGE_SIZE);
      page.onsuccess = () => {
        records.push(...page.result);
        if (page.result.length < META_PAGE_SIZE) done(records);
        else readPage(IDBKeyRange.lowerBound(page.result.at(-1).id, true));
      };
    };
    readPage(null);
  });
}

// How many records the library holds.
export function dbCountVaults() {
  return read([STORE_NAME], (stores, done) => whenDone(stores.meta.count(), done));
}

export function dbDelete(id) {
  return write((stores) => {
    stores.meta.delete(id);
    stores.bytes?.delete(id);
  });
}

export function dbClear() {
  return write((stores) => {
    stores.meta.clear();
    stores.bytes?.clear();
  });
}

// Read, change and write one record in a single read-write transaction:
// `change(current)` gets the record stored under `id` now (or null) and
// returns the record to put, or throws to write nothing and reject with its
// error. Resolves with the record written, once committed. Nothing else can
// write the record between the read and the write, also from another window.
// A ciphertext given back unchanged, in its place, under the same key is not
// written again.
export function dbUpdate(id, change) {
  return write((stores, setResult, fail) => {
    getWhole(stores, id, (current, storedApart) => {
      let next;
      try {
        next = change(current);
        const { meta, apart } = splitRecord(next);
        const unchanged =
          storedApart !== undefined && holdsStoredPart(apart, storedApart) && indexedDB.cmp(meta?.id, id) === 0;
        if (unchanged) {
          stores.meta.put(meta);
        } else {
          putWhole(stores, next);
        }
      } catch (err) {
        fail(err);
        return;
      }
      setResult(next);
    });
  });
}

// As dbUpdate, on the descriptive members alone: `change(current)` gets them
// and returns them changed, under the same id; the ciphertext stays where it
// is and is never read. For the open count and renames. Members are given as
// stored: a record kept whole (see storesIn) comes with its ciphertext and
// may go back with it; no other change may bring one.
export function dbUpdateMeta(id, change) {
  return write(
    (stores, setResult, fail) => {
      const get = stores.meta.get(id);
      get.onsuccess = () => {
        let next;
        try {
          const current = get.result ?? null;
          next = change(current);
          const keptWhole = current !== null && splitRecord(current).apart !== null;
          if (!keptWhole && splitRecord(next).apart)
            throw new TypeError('A change of the descriptive members gave a ciphertext.');
          if (indexedDB.cmp(next?.id, id) !== 0)
            throw new TypeError('A change of the descriptive members moved the record.');
          stores.meta.put(next);
        } catch (err) {
          fail(err);
          return;
        }
        setResult(next);
      };
    },
    [STORE_NAME],
  );
}
