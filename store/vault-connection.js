// The vault store's one connection to its database, and the store lost.
// One connection is shared by every operation, opened by the first that
// needs it; callers share its result whether it is pending, open or failed.
// A connection that is lost or an open that failed is not kept: the next
// operation opens afresh. When WebKit's network process (which serves
// IndexedDB) has died, WebKitGTK refuses every new open from the page with an
// UnknownError ("Refresh the page to try again") until the page is reloaded:
// the store then reports itself lost, once, to its onVaultStoreLost listeners.
import { DB_NAME, DB_VERSION, upgrade, migrateRecords } from './vault-migration.js';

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
      upgrade(request.result, request.transaction);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(upgrading ? new UpgradeFailed(request.error) : request.error);
  });
}

// When the upgrade cannot be made, the database is used as it is, an older
// layout included (see storesIn in vault-store.js): every record stays
// reachable and the next start tries again.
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
      migrateRecords(db);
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
export async function withConnection(operation) {
  const db = await reopen();
  try {
    return await operation(db);
  } catch (error) {
    if (!connectionLost(db, error)) throw error;
    forget(db);
    return operation(await reopen());
  }
}

// Deletes the database once it holds nothing, so its files leave the disk:
// an emptied database keeps its size (WebKit's file does not shrink, and a
// cleared library of 10,000 small vaults kept 31 MB). Every connection steps
// aside (onversionchange, above), this one too; the next operation opens a
// fresh, empty database. Resolves when the deletion has ended, well or not.
export function deleteEmptiedDatabase() {
  return new Promise((resolve) => {
    const request = indexedDB.deleteDatabase(DB_NAME);
    request.onsuccess = () => resolve(true);
    request.onerror = () => resolve(false);
  });
}
