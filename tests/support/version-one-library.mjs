// Page-side source text for tests that start the application on a library
// the version-1 store wrote (whole records, ciphertext inside, in one object
// store). Statements for the body of an async function; they define
// `versionOne(count, bytes)`, record i with a ciphertext of its own of
// `bytes` Base64 characters, and `writeVersionOne(records)`, which writes
// them into a version-1 database as that store did (the database must not
// exist yet: delete it first).
export const VERSION_ONE_LIBRARY = `
  const versionOne = (count, bytes) => Array.from({ length: count }, (_, i) => {
    const tag = btoa(String(i).padStart(6, '0'));
    return {
      version: 1, format: 'velmora-web', id: 'v' + String(i).padStart(5, '0'), fileName: 'file-' + i + '.bin',
      ciphertext: tag.repeat(Math.ceil(bytes / tag.length)).slice(0, bytes - 4) + 'QUJD', openCount: i % 3,
      displayName: 'File ' + i, savedAt: '2026-03-01T10:00:00.000Z',
    };
  });
  const writeVersionOne = async (records) => {
    const db = await new Promise((ok, fail) => {
      const r = indexedDB.open('VelmoraDB', 1);
      r.onupgradeneeded = () => {
        const s = r.result.createObjectStore('vaults', { keyPath: 'id' });
        s.createIndex('createdAt', 'createdAt', { unique: false });
        s.createIndex('fileName', 'fileName', { unique: false });
      };
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    await new Promise((ok, fail) => {
      const tx = db.transaction('vaults', 'readwrite');
      for (const record of records) tx.objectStore('vaults').put(record);
      tx.oncomplete = ok;
      tx.onabort = () => fail(tx.error);
    });
    db.close();
  };
`;

// Page-side, with VAULT_DB_HELPERS (tests/support/vault-db-page.mjs) and the
// statements above: how many ciphertexts are apart, how many records still
// hold theirs inside, how many records there are, and the ids of those that
// do not read back whole exactly as versionOne(count, bytes) wrote them.
export const VERSION_ONE_LAYOUT = (count, bytes) => `
  const db = await vaultDb();
  const counts = await new Promise((ok) => {
    const tx = db.transaction(['vaults', 'ciphertexts']);
    const apart = tx.objectStore('ciphertexts').count();
    const all = tx.objectStore('vaults').getAll();
    tx.oncomplete = () => ok({ apart: apart.result, inside: all.result.filter((r) => 'ciphertext' in r).length });
  });
  const back = await getVaultRecords(db);
  db.close();
  const expected = versionOne(${count}, ${bytes});
  const changed = expected.filter((r, i) => JSON.stringify(back[i]) !== JSON.stringify(r)).map((r) => r.id);
  return { ...counts, records: back.length, changed };
`;

// Page-side: resolves, in the application's page or another of its origin,
// with the number of entries of the vault store's `store` once there is at
// least one, looking every 2 ms.
export const FIRST_IN = (store) => `
  for (;;) {
    const n = await new Promise((ok) => {
      const r = indexedDB.open('VelmoraDB');
      r.onsuccess = () => {
        const db = r.result;
        if (!db.objectStoreNames.contains('${store}')) { db.close(); ok(0); return; }
        const c = db.transaction('${store}').objectStore('${store}').count();
        c.onsuccess = () => { db.close(); ok(c.result); };
      };
      r.onerror = () => ok(0);
    });
    if (n > 0) return n;
    await new Promise((ok) => setTimeout(ok, 2));
  }
`;

// The number of ciphertexts apart once there is at least one.
export const FIRST_MOVED = FIRST_IN('ciphertexts');
