// The local library of stored vault records: one IndexedDB object store keyed
// by the record's own `id`. Records go in and come out whole; their meaning
// belongs to the engine. Views that show the library follow its changes
// through onVaultsChanged; writers never redraw anything themselves.
export const DB_NAME = 'VelmoraDB';
export const DB_VERSION = 1;
export const STORE_NAME = 'vaults';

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

export function openDB() {
  if (!connection) {
    const opening = new Promise((resolve, reject) => {
      const request = indexedDB.open(DB_NAME, DB_VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (db.objectStoreNames.contains(STORE_NAME)) return;
        const store = db.createObjectStore(STORE_NAME, { keyPath: 'id' });
        store.createIndex('createdAt', 'createdAt', { unique: false });
        store.createIndex('fileName', 'fileName', { unique: false });
      };
      request.onsuccess = () => {
        const db = request.result;
        // Fired only when the connection ends without close() being called.
        db.onclose = () => {
          lostConnections.add(db);
          if (connection === opening) connection = null;
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
    connection = opening;
    opening.catch(() => {
      if (connection === opening) connection = null;
    });
  }
  return connection;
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

function announceChange() {
  if (openBatches > 0) {
    changedInBatch = true;
    return;
  }
  for (const listener of [...changeListeners]) {
    try {
      Promise.resolve(listener()).catch(reportListenerFailure);
    } catch (error) {
      reportListenerFailure(error);
    }
  }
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

// A write settles only when its transaction has committed; if it aborts for
// any reason, nothing of it was kept and the promise rejects with the cause.
// `action(store, tx)` may return a value to resolve with.
function write(action) {
  return withConnection(
    (db) =>
      new Promise((resolve, reject) => {
        const tx = db.transaction(STORE_NAME, 'readwrite', { durability: 'strict' });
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
            tx.objectStore(STORE_NAME),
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

// A read settles as soon as its request succeeds.
function read(action) {
  return withConnection(
    (db) =>
      new Promise((resolve, reject) => {
        const request = action(db.transaction(STORE_NAME, 'readonly').objectStore(STORE_NAME));
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      }),
  );
}

export function dbPut(record) {
  return write((store) => store.put(record));
}

export async function dbGet(id) {
  return (await read((store) => store.get(id))) ?? null;
}

// Every record, in ascending order of `id`.
export function dbGetAll() {
  return read((store) => store.getAll());
}

export function dbDelete(id) {
  return write((store) => store.delete(id));
}

export function dbClear() {
  return write((store) => store.clear());
}

// Read, change and write one record in a single read-write transaction:
// `change(current)` gets the record stored under `id` now (or null) and
// returns the record to put, or throws to write nothing and reject with its
// error. Resolves with the record written, once committed. Nothing else can
// write the record between the read and the write, also from another window.
export function dbUpdate(id, change) {
  return write((store, setResult, fail) => {
    const get = store.get(id);
    get.onsuccess = () => {
      let next;
      try {
        next = change(get.result ?? null);
      } catch (err) {
        fail(err);
        return;
      }
      store.put(next);
      setResult(next);
    };
  });
}
