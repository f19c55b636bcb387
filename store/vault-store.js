// The local library of stored vault records, in IndexedDB object stores
// keyed by the record's own `id`: `vaults` holds each record's descriptive
// members, `ciphertexts` its ciphertext (as a Blob of its text) and that
// member's place among the others, `cards` the compact record a File manager
// card shows (store/vault-record-parts.js). Records go in and come out whole
// (dbPut, dbGet, dbUpdate); the library's listing reads the cards alone
// (dbGetAllCards, dbCountVaults), so drawing it never touches the bytes.
// Their meaning belongs to the engine. Views that show the library follow its
// changes through onVaultsChanged; writers never redraw anything themselves.
// The layout and its migration live in vault-migration.js, the connection
// in vault-connection.js, the change signal in vault-changes.js.
import {
  splitRecord,
  joinRecord,
  storedPart,
  holdsStoredPart,
  cardOf,
  withSmallCiphertextInline,
  libraryFileOf,
  CIPHERTEXT_MEMBER,
} from './vault-record-parts.js';
import {
  STORE_NAME,
  CIPHERTEXT_STORE,
  CARD_STORE,
  ALL_STORES,
  CARD_TIME_INDEX,
  listingWasRead,
} from './vault-migration.js';
import { withConnection, deleteEmptiedDatabase, openDB } from './vault-connection.js';
import { announceChange } from './vault-changes.js';

export { DB_NAME, DB_VERSION, STORE_NAME, CIPHERTEXT_STORE, CARD_STORE } from './vault-migration.js';
export { openDB, startOpeningVaultStore, onVaultStoreLost, vaultStoreLost } from './vault-connection.js';
export { onVaultsChanged, batchVaultWrites } from './vault-changes.js';

// The object stores of `storeNames` that the database has. A database left
// at an older version by a failed upgrade may have no ciphertexts store: its
// records are whole in `vaults`, and `bytes` is then absent, so every
// operation keeps them whole (a record whose move failed is kept whole the
// same way); without a cards store, `cards` is absent and the listing is
// made from `vaults`.
function storesIn(db, storeNames) {
  return storeNames.filter((name) => db.objectStoreNames.contains(name));
}

function storesOf(tx, names) {
  const stores = { meta: tx.objectStore(STORE_NAME) };
  if (names.includes(CIPHERTEXT_STORE)) stores.bytes = tx.objectStore(CIPHERTEXT_STORE);
  if (names.includes(CARD_STORE)) stores.cards = tx.objectStore(CARD_STORE);
  return stores;
}

// A write settles only when its transaction has committed; if it aborts for
// any reason, nothing of it was kept and the promise rejects with the cause.
// `action(stores, setResult, fail)` gets the object stores named (both unless
// told): { meta, bytes, cards }.
function write(action, storeNames = ALL_STORES) {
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
// `action(stores, done, guard)` calls done(value) with the result; a request
// callback wrapped in guard(callback) that throws ends the read with its
// error (as a throw in `action` itself does) instead of escaping the page.
function read(storeNames, action) {
  return withConnection(
    (db) =>
      new Promise((resolve, reject) => {
        const names = storesIn(db, storeNames);
        const tx = db.transaction(names, 'readonly');
        tx.onabort = () => reject(tx.error ?? new DOMException('The read was aborted.', 'AbortError'));
        const guard =
          (callback) =>
          (...args) => {
            try {
              callback(...args);
            } catch (error) {
              tx.onabort = () => reject(error);
              try {
                tx.abort();
              } catch {
                reject(error);
              }
            }
          };
        action(storesOf(tx, names), resolve, guard);
      }),
  );
}

// Resolves `done` with the result of `request` once it succeeds.
function whenDone(request, done) {
  request.onsuccess = () => done(request.result);
}

// Puts the descriptive part of a record and its card.
function putMeta(stores, meta) {
  stores.meta.put(meta);
  stores.cards?.put(cardOf(splitRecord(meta).meta));
}

// Puts a whole record: its descriptive part and card, and its ciphertext
// or, for a record without one, no ciphertext left behind under its key.
// The key is checked by the first put, which throws before anything else
// is asked.
function putWhole(stores, record) {
  if (!stores.bytes) {
    putMeta(stores, record);
    return;
  }
  const { meta, apart } = splitRecord(record);
  putMeta(stores, meta);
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

// A small ciphertext given as a Blob is read first and kept inline.
export async function dbPut(record) {
  const kept = await withSmallCiphertextInline(record);
  return write((stores) => putWhole(stores, kept));
}

// The whole record under `id`, or null.
export function dbGet(id) {
  return read([STORE_NAME, CIPHERTEXT_STORE], (stores, done) => getWhole(stores, id, done));
}

// The descriptive members of the record under `id` (no ciphertext), or null.
export async function dbGetMeta(id) {
  return (await read([STORE_NAME], (stores, done) => whenDone(stores.meta.get(id), done))) ?? null;
}

// Every record whole, in ascending order of `id`. Reads every ciphertext:
// the library's listing uses dbGetAllCards.
export function dbGetAll() {
  return read([STORE_NAME, CIPHERTEXT_STORE], (stores, done) => {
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
// Cards are a few dozen bytes each: a page of this many takes as long.
const CARD_PAGE_SIZE = 1000;

// Every value of `store` (key path `id`), in ascending order of `id`, read
// in pages of `size`; `done` gets them as one list (see read for `guard`).
// A page's last value holds the key the next page starts after.
function readPages(store, size, done, guard) {
  const values = [];
  const readPage = (range) => {
    const page = store.getAll(range, size);
    page.onsuccess = guard(() => {
      for (const value of page.result) values.push(value);
      if (page.result.length < size) done(values);
      else readPage(IDBKeyRange.lowerBound(page.result.at(-1).id, true));
    });
  };
  readPage(null);
}

// Every record's descriptive members (no ciphertext), in ascending order of `id`.
export function dbGetAllMeta() {
  return read([STORE_NAME], (stores, done, guard) => readPages(stores.meta, META_PAGE_SIZE, done, guard));
}

// Every record's card (cardOf: what the File manager shows, searches and
// sorts by), in ascending order of `id`. Until every record has its card
// (a library not yet migrated, or a database left at an older version) the
// cards are made from the descriptive members, in the same transaction.
export function dbGetAllCards() {
  const reading = readAllCards();
  reading.finally(listingWasRead).catch(() => {});
  return reading;
}

function readAllCards() {
  return read([STORE_NAME, CARD_STORE], (stores, done, guard) => {
    const fromMeta = () =>
      readPages(
        stores.meta,
        META_PAGE_SIZE,
        (metas) => done(metas.map((meta) => cardOf(splitRecord(meta).meta))),
        guard,
      );
    if (!stores.cards) {
      fromMeta();
      return;
    }
    const records = stores.meta.count();
    const cards = stores.cards.count();
    cards.onsuccess = guard(() => {
      if (records.result === cards.result) readPages(stores.cards, CARD_PAGE_SIZE, done, guard);
      else fromMeta();
    });
  });
}

// Up to `n` cards of the newest records by creation time (as stored: a
// text that is not an ISO time, or a missing one, is not in the index);
// none in a database without that index. A few requests, not one per card
// (a cursor walked card by card took a cold Chromium ~0.5 s): a key cursor
// backwards skips to the n-th newest time, then one getAll takes the cards
// strictly newer and one the first of those at that very time, in key
// order (as the listing's stable sort puts them).
export function dbGetNewestCards(n) {
  return read([STORE_NAME, CARD_STORE], (stores, done, guard) => {
    if (!stores.cards?.indexNames.contains(CARD_TIME_INDEX)) {
      done([]);
      return;
    }
    const index = stores.cards.index(CARD_TIME_INDEX);
    const newest = (range, tie) => {
      const newer = index.getAll(range);
      newer.onsuccess = guard(() => {
        if (tie === undefined || newer.result.length >= n) {
          done(newer.result);
          return;
        }
        const tied = index.getAll(IDBKeyRange.only(tie), n - newer.result.length);
        tied.onsuccess = guard(() => done([...newer.result, ...tied.result]));
      });
    };
    const keys = index.openKeyCursor(null, 'prev');
    let skipped = false;
    keys.onsuccess = guard(() => {
      const at = keys.result;
      // Fewer than n cards in the index: all of them.
      if (!at) newest(null);
      else if (!skipped && n > 1) {
        skipped = true;
        at.advance(n - 1);
      } else newest(IDBKeyRange.lowerBound(at.key, true), at.key);
    });
  });
}

// Which of `ids` name a library file that a record's ciphertext refers to
// (a Set): the others are nobody's.
export function dbLibraryFilesHeld(ids) {
  return read([STORE_NAME, CIPHERTEXT_STORE], (stores, done, guard) => {
    const held = new Set();
    if (!stores.bytes || ids.length === 0) {
      done(held);
      return;
    }
    let left = ids.length;
    for (const id of ids) {
      const entry = stores.bytes.get(id);
      entry.onsuccess = guard(() => {
        if (libraryFileOf({ [CIPHERTEXT_MEMBER]: entry.result?.ciphertext }) === id) held.add(id);
        left -= 1;
        if (left === 0) done(held);
      });
    }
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
    stores.cards?.delete(id);
  });
}

// Empties the library, then deletes its emptied database so the disk gets
// its room back at once (the next operation makes a fresh one).
export async function dbClear() {
  await write((stores) => {
    stores.meta.clear();
    stores.bytes?.clear();
    stores.cards?.clear();
  });
  await deleteEmptiedDatabase();
  // A fresh, empty database, as the page had at its start.
  await openDB().catch(() => {});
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
          putMeta(stores, meta);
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
          putMeta(stores, next);
        } catch (err) {
          fail(err);
          return;
        }
        setResult(next);
      };
    },
    [STORE_NAME, CARD_STORE],
  );
}
