// The local library of stored vault records: one IndexedDB object store keyed
// by the record's own `id`. Records go in and come out whole; their meaning
// belongs to the engine. Views that show the library follow its changes
// through onVaultsChanged; writers never redraw anything themselves.
export const DB_NAME = 'VelmoraDB';
export const DB_VERSION = 1;
export const STORE_NAME = 'vaults';

// One connection for the life of the page. The first call's promise is kept,
// so later callers share its result whether it is pending, open or failed.
let connection = null;

export function openDB() {
  if (!connection) {
    connection = new Promise((resolve, reject) => {
      const request = indexedDB.open(DB_NAME, DB_VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (db.objectStoreNames.contains(STORE_NAME)) return;
        const store = db.createObjectStore(STORE_NAME, { keyPath: 'id' });
        store.createIndex('createdAt', 'createdAt', { unique: false });
        store.createIndex('fileName', 'fileName', { unique: false });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  return connection;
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
async function write(action) {
  const db = await openDB();
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE_NAME, 'readwrite', { durability: 'strict' });
    tx.oncomplete = () => {
      resolve();
      announceChange();
    };
    tx.onabort = () => reject(tx.error ?? new DOMException('The write was aborted.', 'AbortError'));
    try {
      action(tx.objectStore(STORE_NAME));
    } catch (err) {
      tx.onabort = () => reject(err);
      tx.abort();
    }
  });
}

// A read settles as soon as its request succeeds.
async function read(action) {
  const db = await openDB();
  return new Promise((resolve, reject) => {
    const request = action(db.transaction(STORE_NAME, 'readonly').objectStore(STORE_NAME));
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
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
