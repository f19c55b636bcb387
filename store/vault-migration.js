// The vault store's database layout and how an older layout reaches it.
// Version 1 kept whole records in `vaults`; version 2 added `ciphertexts`,
// where each record's ciphertext is kept apart; version 3 added `cards`, the
// compact record of each vault that the File manager lists (cardOf), and
// version 4 an index of the cards by creation time (the newest are drawn
// first). The
// upgrade itself only adds stores; the records move afterwards, in batches,
// while the page goes on (migrateRecords), and every operation reads a
// record not yet moved correctly meanwhile.
import { splitRecord, storedPart, cardOf } from './vault-record-parts.js';

export const DB_NAME = 'VelmoraDB';
export const DB_VERSION = 4;
export const CARD_TIME_INDEX = 'createdAt';
export const STORE_NAME = 'vaults';
export const CIPHERTEXT_STORE = 'ciphertexts';
export const CARD_STORE = 'cards';
export const ALL_STORES = [STORE_NAME, CIPHERTEXT_STORE, CARD_STORE];

function createMetaStore(db) {
  const store = db.createObjectStore(STORE_NAME, { keyPath: 'id' });
  store.createIndex('createdAt', 'createdAt', { unique: false });
  store.createIndex('fileName', 'fileName', { unique: false });
}

// Runs inside the version-change transaction, which only adds stores: a
// failure aborts it, and the database stays at the version it was. Moving
// hundreds of megabytes inside this one transaction asks WebKit's quota for
// all of them at once on top of what the records already use, and a library
// of 37 vaults of 20 MB was refused.
// `tx` is the version-change transaction.
export function upgrade(db, tx) {
  if (!db.objectStoreNames.contains(STORE_NAME)) createMetaStore(db);
  if (!db.objectStoreNames.contains(CIPHERTEXT_STORE)) db.createObjectStore(CIPHERTEXT_STORE);
  const cards = db.objectStoreNames.contains(CARD_STORE)
    ? tx.objectStore(CARD_STORE)
    : db.createObjectStore(CARD_STORE, { keyPath: 'id' });
  if (!cards.indexNames.contains(CARD_TIME_INDEX)) cards.createIndex(CARD_TIME_INDEX, 'createdAt', { unique: false });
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

// Whether every record has its ciphertext entry apart (as many entries as
// records: a record is never whole with an entry apart), which spares the
// start the walk over every record (100,000 of them held the first listing
// read back by seconds). A library with records without a ciphertext is
// walked all the same.
function everyRecordApart(db) {
  return new Promise((resolve) => {
    const tx = db.transaction([STORE_NAME, CIPHERTEXT_STORE], 'readonly');
    const records = tx.objectStore(STORE_NAME).count();
    const apart = tx.objectStore(CIPHERTEXT_STORE).count();
    tx.oncomplete = () => resolve(records.result === apart.result);
    tx.onabort = () => resolve(false);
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
    const tx = db.transaction([STORE_NAME, CIPHERTEXT_STORE], 'readwrite', { durability: 'strict' });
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
// batches (moveBatch), each in its own transaction. A batch that aborts is
// tried again one record at a time, and a record whose own transaction
// aborts is left whole. Stops when none is left.
async function moveWholeRecords(db) {
  if (await everyRecordApart(db)) return;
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
}

// Whether every record has its card: every write keeps the two stores in
// step, so equal counts mean nothing is left to fill.
function cardsComplete(db) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction([STORE_NAME, CARD_STORE], 'readonly');
    const records = tx.objectStore(STORE_NAME).count();
    const cards = tx.objectStore(CARD_STORE).count();
    tx.oncomplete = () => resolve(records.result === cards.result);
    tx.onabort = () => reject(tx.error);
  });
}

// Cards are written this many records at a time: a card is small, and a
// transaction per record is what made the ciphertext move slow.
const CARD_BATCH_RECORDS = 1000;

// Writes the missing cards of the next CARD_BATCH_RECORDS records of
// `range`, in key order, in one read-write transaction; a card already
// there (a write made since the upgrade) is left as it is. Resolves with
// the key of the last record visited, or undefined at the end.
function fillCardBatch(db, range) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction([STORE_NAME, CARD_STORE], 'readwrite', { durability: 'strict' });
    const metas = tx.objectStore(STORE_NAME);
    const cards = tx.objectStore(CARD_STORE);
    let last;
    const keys = metas.getAllKeys(range, CARD_BATCH_RECORDS);
    keys.onsuccess = () => {
      const found = keys.result;
      if (found.length === 0) return;
      last = found.at(-1);
      const span = IDBKeyRange.bound(found[0], last);
      const had = cards.getAllKeys(span);
      had.onsuccess = () => {
        // Both lists ascend by key.
        let c = 0;
        for (const key of found) {
          while (c < had.result.length && indexedDB.cmp(had.result[c], key) < 0) c += 1;
          if (c < had.result.length && indexedDB.cmp(had.result[c], key) === 0) continue;
          const get = metas.get(key);
          get.onsuccess = () => {
            if (get.result !== undefined) cards.put(cardOf(splitRecord(get.result).meta));
          };
        }
      };
    };
    tx.oncomplete = () => resolve(last);
    tx.onabort = () => reject(tx.error);
  });
}

// Every record without a card gets one, in batches from the first record
// on; a start after an interrupted fill walks the keys again and writes
// only what is missing.
async function fillCards(db) {
  if (!db.objectStoreNames.contains(CARD_STORE) || (await cardsComplete(db))) return;
  let range = null;
  for (;;) {
    const last = await fillCardBatch(db, range);
    if (last === undefined) return;
    range = after(last);
  }
}

// The migration waits for the page's first listing (its counts and walks
// would otherwise go before it: 100,000 records held the first screen back
// by over a second), or this long at most.
const MIGRATION_WAIT_MS = 5000;
let listingRead;
const firstListing = new Promise((resolve) => {
  listingRead = resolve;
});

// Called once the page's listing has been read.
export function listingWasRead() {
  listingRead();
}

// Brings the records of an open database into its layout; runs once per
// connection, while the page goes on. A connection that closes midway stops
// it: the next start goes on where the records stand.
export async function migrateRecords(db) {
  await Promise.race([firstListing, new Promise((resolve) => setTimeout(resolve, MIGRATION_WAIT_MS))]);
  try {
    if (db.objectStoreNames.contains(CIPHERTEXT_STORE)) await moveWholeRecords(db);
    await fillCards(db);
  } catch {
    // The connection closed or a batch failed: the next start goes on.
  }
}
