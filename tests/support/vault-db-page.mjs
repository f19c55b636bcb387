// Page-side source text for tests and benchmarks that seed or read the vault
// store's IndexedDB database directly, in the layout the store writes: the
// descriptive members in `vaults`, the ciphertext apart in `ciphertexts`, the
// card in `cards` when the database has that store (store/vault-record-parts.js,
// whose functions are evaluated in the page).
// The page must have started: the database is opened at whatever version the
// application gave it, never created here.
import { readFileSync } from 'node:fs';
import { DB_NAME, STORE_NAME, CIPHERTEXT_STORE, CARD_STORE } from '../../store/vault-store.js';

const RECORD_PARTS = readFileSync(new URL('../../store/vault-record-parts.js', import.meta.url), 'utf8').replace(
  /^export /gm,
  '',
);

// Statements for the body of an async function: they define
// `vaultDb()` (a promise of an open connection; close it when done),
// `putVaultRecords(db, records)`, `deleteVaultRecord(db, id)`,
// `getVaultRecord(db, id)` (whole, or null)
// and `getVaultRecords(db)` (every record whole, in ascending order of id).
// A ciphertext the store keeps as a Blob of its text is given back as the
// string it stands for; `keptAsBlob(db)` lists the ids kept so.
export const VAULT_DB_HELPERS = `
  ${RECORD_PARTS}
  const vaultDb = () => new Promise((resolve, reject) => {
    const request = indexedDB.open(${JSON.stringify(DB_NAME)});
    request.onupgradeneeded = () => {
      request.transaction.abort();
      reject(new Error('The page has not created its vault store yet.'));
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const vaultTx = (db, mode, work) => new Promise((resolve, reject) => {
    const names = [${JSON.stringify(STORE_NAME)}, ${JSON.stringify(CIPHERTEXT_STORE)}, ${JSON.stringify(CARD_STORE)}]
      .filter((name) => db.objectStoreNames.contains(name));
    const tx = db.transaction(names, mode);
    let result;
    tx.oncomplete = () => resolve(result);
    tx.onabort = () => reject(tx.error);
    const cards = names.includes(${JSON.stringify(CARD_STORE)}) ? tx.objectStore(${JSON.stringify(CARD_STORE)}) : null;
    work(tx.objectStore(${JSON.stringify(STORE_NAME)}), tx.objectStore(${JSON.stringify(CIPHERTEXT_STORE)}), (value) => { result = value; }, cards);
  });
  const putVaultRecords = (db, records) => vaultTx(db, 'readwrite', (meta, bytes, set, cards) => {
    for (const record of records) {
      const parts = splitRecord(record);
      meta.put(parts.meta);
      cards?.put(cardOf(parts.meta));
      if (parts.apart) bytes.put(parts.apart, parts.meta.id);
      else bytes.delete(parts.meta.id);
    }
  });
  const deleteVaultRecord = (db, id) => vaultTx(db, 'readwrite', (meta, bytes, set, cards) => {
    meta.delete(id);
    bytes.delete(id);
    cards?.delete(id);
  });
  const asWritten = async (record) => {
    if (!(record?.ciphertext instanceof Blob)) return record;
    const text = JSON.parse('"' + (await record.ciphertext.text()) + '"');
    return Object.fromEntries(Object.entries(record).map(([k, v]) => [k, k === 'ciphertext' ? text : v]));
  };
  const keptAsBlob = (db) => vaultTx(db, 'readonly', (meta, bytes, set) => {
    const keys = bytes.getAllKeys();
    const values = bytes.getAll();
    values.onsuccess = () => set(keys.result.filter((k, i) => values.result[i]?.ciphertext instanceof Blob));
  });
  const getVaultRecord = async (db, id) => asWritten(await vaultTx(db, 'readonly', (meta, bytes, set) => {
    const m = meta.get(id);
    const b = bytes.get(id);
    b.onsuccess = () => set(m.result === undefined ? null : joinRecord(m.result, b.result));
  }));
  const getVaultRecords = async (db) => Promise.all((await getVaultRecordsAsStored(db)).map(asWritten));
  const getVaultRecordsAsStored = (db) => vaultTx(db, 'readonly', (meta, bytes, set) => {
    const all = meta.getAll();
    const records = [];
    all.onsuccess = () => {
      for (const m of all.result) {
        const b = bytes.get(m.id);
        b.onsuccess = () => records.push(joinRecord(m, b.result));
      }
      set(records);
    };
  });
`;
