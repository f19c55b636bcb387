// A version-1 vault store in the real host profile (WebKitGTK keeps
// IndexedDB in its own network process): after the next start of the app
// every record is in the split layout, and the File manager lists them all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser, startTestHost } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { sealVault } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';
import { VERSION_ONE_LIBRARY, VERSION_ONE_LAYOUT, FIRST_MOVED } from '../support/version-one-library.mjs';
import { DB_VERSION } from '../../store/vault-store.js';

let user;
let host;
before(async () => {
  user = await makeUser();
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage } = pageSteps(() => host);

// The page's own connection steps aside when the database is deleted; the
// version-1 database is then written as the version-1 store did.
// A read the page started before the delete may open the store again
// meanwhile (at its own version): then the delete is made again.
const REPLACE_WITH_VERSION_1 = (records) => `
  ${VERSION_ONE_LIBRARY}
  for (let tries = 0; ; tries += 1) {
    await new Promise((ok, fail) => { const r = indexedDB.deleteDatabase('VelmoraDB'); r.onsuccess = ok; r.onerror = () => fail(r.error); r.onblocked = () => fail(new Error('blocked')); });
    try {
      await writeVersionOne(${typeof records === 'string' ? records : JSON.stringify(records)});
      break;
    } catch (error) {
      if (error?.name !== 'VersionError' || tries === 4) throw error;
    }
  }`;

const LAYOUT = `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const raw = await new Promise((ok) => {
    const tx = db.transaction(['vaults', 'ciphertexts', 'cards']);
    const vaults = tx.objectStore('vaults').getAll();
    const keys = tx.objectStore('ciphertexts').getAllKeys();
    const cards = tx.objectStore('cards').getAllKeys();
    tx.oncomplete = () => ok({ vaults: vaults.result, keys: keys.result, cards: cards.result });
  });
  const records = await getVaultRecords(db);
  const blobs = await keptAsBlob(db);
  db.close();
  return {
    version: db.version,
    withCiphertextInside: raw.vaults.filter((v) => 'ciphertext' in v).map((v) => v.id),
    ciphertextKeys: raw.keys,
    cardKeys: raw.cards,
    keptAsBlob: blobs,
    texts: records.map((r) => JSON.stringify(r)),
  };`;

test('a version-1 store in the host profile is migrated at the next start and listed whole', async () => {
  const doc = await sealVault({ password: 'pw-host', fileName: 'host.txt', content: 'x'.repeat(3 << 20) });
  const records = [
    { ...doc, displayName: 'host.txt', savedAt: '2026-03-01T10:00:00.000Z' },
    { id: 'damaged', fileName: 12345, size: { toString: 0 }, ciphertext: { toString: 0 } },
    { ciphertext: 'QUJD', id: 'reordered', fileName: 'Relazione è €.pdf' },
  ];
  host = await startAppHost(user);
  await host.eval(REPLACE_WITH_VERSION_1(records));
  await host.close();

  host = await startAppHost(user);
  await inPage(`document.getElementById('fmCount').textContent === '${records.length}'`, 'the count');
  await host.eval('document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();');
  await inPage(`document.querySelectorAll('#fmGrid .win-fm-card').length === ${records.length}`, 'every card');
  // The ciphertexts move one record at a time once the page has started.
  let layout = await host.eval(LAYOUT);
  for (
    let tries = 0;
    (layout.withCiphertextInside.length > 0 || layout.cardKeys.length < records.length) && tries < 100;
    tries += 1
  ) {
    await new Promise((ok) => setTimeout(ok, 100));
    layout = await host.eval(LAYOUT);
  }
  const byId = (list) => [...list].sort();
  assert.equal(layout.version, DB_VERSION);
  assert.deepEqual(layout.withCiphertextInside, []);
  assert.deepEqual(byId(layout.ciphertextKeys), byId(records.map((r) => r.id)));
  assert.deepEqual(byId(layout.cardKeys), byId(records.map((r) => r.id)));
  assert.deepEqual(byId(layout.texts), byId(records.map((r) => JSON.stringify(r))));
  // WebKit keeps the moved large ciphertext as a Blob and gives it back byte
  // for byte after a restart too; a small one is kept inline, and the damaged
  // record's object stays a value.
  assert.deepEqual(byId(layout.keptAsBlob), [doc.id]);
  await host.close();
  host = await startAppHost(user);
  await inPage(`document.getElementById('fmCount').textContent === '${records.length}'`, 'the count after a restart');
  const again = await host.eval(LAYOUT);
  assert.deepEqual(byId(again.keptAsBlob), [doc.id]);
  assert.deepEqual(byId(again.texts), byId(records.map((r) => JSON.stringify(r))));
});

test('a host killed mid-way through the move loses nothing, and its next start moves the rest', async () => {
  // 40 MB of ciphertexts: five batches of 8 MB.
  const count = 200;
  const bytes = 200 * 1024;
  await host?.close();
  host = await startAppHost(user);
  await host.eval(REPLACE_WITH_VERSION_1(`versionOne(${count}, ${bytes})`));
  await host.close();

  host = await startTestHost(user);
  const seen = await host.eval(FIRST_MOVED);
  host.kill();
  assert.equal((await host.exited).signal, 'SIGKILL');
  assert.ok(seen < count, `the move had finished (${seen}) before the host was killed`);

  host = await startAppHost(user);
  const layout = () => host.eval(`${VERSION_ONE_LIBRARY} ${VAULT_DB_HELPERS} ${VERSION_ONE_LAYOUT(count, bytes)}`);
  let now = await layout();
  for (let tries = 0; now.inside > 0 && tries < 300; tries += 1) {
    await new Promise((ok) => setTimeout(ok, 100));
    now = await layout();
  }
  assert.deepEqual(now, { apart: count, inside: 0, records: count, changed: [] });
  await inPage(`document.getElementById('fmCount').textContent === '${count}'`, 'the count');
});
