// A profile written by the version-1 store (whole records, ciphertext
// inside, in one object store) opened by the application: every record's
// ciphertext is moved apart after the upgrade, damaged ones included, and
// every record is listed, opened and exported byte for byte as the version-1
// store had them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { sealVault, storedRecords, storedRecord, card, cardIds, setEnglish } from './fm-support.mjs';
import { VERSION_ONE_LIBRARY } from '../support/version-one-library.mjs';
import { DB_VERSION } from '../../store/vault-store.js';

let app;
before(async () => {
  app = await setupApp({
    routes: { '/blank.html': { type: 'text/html; charset=utf-8', body: '<!DOCTYPE html><title>blank</title>' } },
  });
});
after(async () => {
  await app?.close();
});

// Runs in a page of the application's origin before the application has run:
// the database exactly as the version-1 store created and filled it.
const writeVersion1 = (page, records) =>
  page.evaluate(`(async () => { ${VERSION_ONE_LIBRARY} await writeVersionOne(${JSON.stringify(records)}); })()`);

const stored = (doc, extra = {}) => ({
  ...doc,
  displayName: doc.fileName,
  savedAt: '2026-03-01T10:00:00.000Z',
  ...extra,
});

// What the version-1 store exported: the record as stored, without the app's own members.
const exported = (record) => {
  const { displayName, savedAt, lastOpenedAt, ...portable } = record;
  return JSON.stringify(portable);
};

async function fileBytes(download) {
  return Buffer.concat(await (await (await download).createReadStream()).toArray());
}

test('a version-1 profile: every record migrated, listed, opened and exported byte for byte', async () => {
  const large = 'L'.repeat(6 * 1024 * 1024 - 3) + 'end';
  const docs = {
    small: await sealVault({ password: 'pw-small', content: 'small secret', fileName: 'small.txt', maxOpens: 2 }),
    large: await sealVault({ password: 'pw-large', content: large, fileName: 'large.bin', mimeType: '' }),
  };
  const records = [
    stored(docs.small),
    stored(docs.large),
    // Damaged records an older version let in: members of the wrong type.
    stored({ ...docs.small, id: 'bad-size', size: { toString: 0 }, createdAt: ['x'], keyLength: { a: 1 } }),
    { id: 'bad-name', fileName: 12345, ciphertext: { toString: 0 }, displayName: null },
    { id: 'no-ciphertext', fileName: 'gone.txt', format: 'velmora-web' },
    { id: 5, fileName: 'numeric id.txt', ciphertext: 'AAAA', maxOpens: '3' },
    // A foreign member order, an unknown member and text beyond ASCII.
    { ciphertext: 'QUJD', id: 'order', fileName: 'Relazione è € 😀.pdf', extra: { nested: [1, null] }, savedAt: 'x' },
  ];
  const { page, context, errors } = await app.newPage({ path: '/blank.html' });
  await writeVersion1(page, records);
  await page.goto(app.server.url + '/index.html');
  await page.waitForSelector('body[data-ready="true"]');
  await setEnglish(page);

  // The ciphertexts move one record at a time once the page has started.
  const layoutNow = () =>
    page.evaluate(
      () =>
        new Promise((resolve) => {
          indexedDB.open('VelmoraDB').onsuccess = (event) => {
            const db = event.target.result;
            const tx = db.transaction(['vaults', 'ciphertexts', 'cards']);
            const vaults = tx.objectStore('vaults').getAll();
            const keys = tx.objectStore('ciphertexts').getAllKeys();
            const cards = tx.objectStore('cards').getAllKeys();
            tx.oncomplete = () => {
              db.close();
              resolve({
                version: db.version,
                withCiphertextInside: vaults.result.filter((v) => 'ciphertext' in v).map((v) => v.id),
                ciphertextKeys: keys.result,
                cardKeys: cards.result,
              });
            };
          };
        }),
    );
  let layout = await layoutNow();
  const allKeys = [5, docs.large.id, docs.small.id, 'bad-name', 'bad-size', 'order'].sort((a, b) =>
    indexedDBOrder(a, b),
  );
  for (
    let tries = 0;
    (layout.withCiphertextInside.length > 0 || layout.cardKeys.length < records.length) && tries < 100;
    tries += 1
  ) {
    await page.waitForTimeout(100);
    layout = await layoutNow();
  }
  assert.deepEqual(layout, {
    version: DB_VERSION,
    withCiphertextInside: [],
    ciphertextKeys: allKeys,
    cardKeys: records.map((r) => r.id).sort((a, b) => indexedDBOrder(a, b)),
  });
  // Read back whole, each exactly as written.
  const back = await storedRecords(page);
  assert.equal(back.length, records.length);
  for (const record of records) {
    const found = back.find((r) => r.id === record.id);
    assert.equal(JSON.stringify(found), JSON.stringify(record), String(record.id));
  }

  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForFunction((n) => document.querySelectorAll('#fmGrid .win-fm-card').length === n, records.length);
  assert.deepEqual((await cardIds(page)).sort(), records.map((r) => String(r.id)).sort());
  assert.equal(await page.textContent('#fmCount'), String(records.length));

  for (const record of records) {
    const download = page.waitForEvent('download');
    await card(page, record.id).locator('[data-action="download"]').click();
    assert.equal((await fileBytes(download)).toString('utf8'), exported(record), `export of ${record.id}`);
  }

  for (const [doc, password, content] of [
    [docs.small, 'pw-small', 'small secret'],
    [docs.large, 'pw-large', large],
  ]) {
    await card(page, doc.id).locator('[data-action="open"]').click();
    await page.fill('#modalPasswordInput', password);
    const download = page.waitForEvent('download');
    await page.click('#modalConfirmBtn');
    const bytes = await fileBytes(download);
    assert.equal(bytes.length, Buffer.byteLength(content), doc.fileName);
    assert.ok(bytes.equals(Buffer.from(content)), doc.fileName);
    await page.waitForSelector('#modalRoot .win-modal', { state: 'detached' });
    const after = await storedRecord(page, doc.id);
    assert.equal(after.openCount, 1);
    assert.equal(after.ciphertext, doc.ciphertext);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// Keys as IndexedDB orders them: numbers before texts, texts by code unit.
function indexedDBOrder(a, b) {
  if (typeof a !== typeof b) return typeof a === 'number' ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Installed before the application runs: while the flag is set, the upgrade's
// transaction aborts once under way, as on a full disk.
const BREAK_UPGRADE = () => {
  const create = IDBDatabase.prototype.createObjectStore;
  const aborted = new WeakSet();
  IDBDatabase.prototype.createObjectStore = function (...args) {
    const store = create.apply(this, args);
    const tx = store.transaction;
    if (localStorage.getItem('break-upgrade') && !aborted.has(tx)) {
      aborted.add(tx);
      queueMicrotask(() => tx.abort());
    }
    return store;
  };
};

test('an upgrade that fails leaves version 1 in use, whole, and the next start migrates', async () => {
  const doc = await sealVault({ password: 'pw-kept', content: 'kept secret', fileName: 'kept.txt' });
  const records = [stored(doc), { ciphertext: 'QUJD', id: 'order', fileName: 'second.txt' }];
  const { page, context, errors } = await app.newPage({ path: '/blank.html', init: BREAK_UPGRADE });
  await writeVersion1(page, records);
  await page.evaluate(() => {
    localStorage.setItem('break-upgrade', '1');
    localStorage.setItem('vault-lang', 'en');
  });
  await page.goto(app.server.url + '/index.html');
  await page.waitForSelector('body[data-ready="true"]');
  const version = () =>
    page.evaluate(
      () =>
        new Promise((resolve) => {
          indexedDB.open('VelmoraDB').onsuccess = (event) => {
            const db = event.target.result;
            resolve({ version: db.version, stores: [...db.objectStoreNames] });
            db.close();
          };
        }),
    );
  assert.deepEqual(await version(), { version: 1, stores: ['vaults'] });

  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);
  const download = page.waitForEvent('download');
  await card(page, 'order').locator('[data-action="download"]').click();
  assert.equal((await fileBytes(download)).toString('utf8'), exported(records[1]));
  await card(page, doc.id).locator('[data-action="open"]').click();
  await page.fill('#modalPasswordInput', 'pw-kept');
  const opened = page.waitForEvent('download');
  await page.click('#modalConfirmBtn');
  assert.equal((await fileBytes(opened)).toString('utf8'), 'kept secret');
  await page.waitForFunction(
    (id) =>
      new Promise((resolve) => {
        indexedDB.open('VelmoraDB').onsuccess = (event) => {
          const db = event.target.result;
          db.transaction('vaults').objectStore('vaults').get(id).onsuccess = (e) => {
            resolve(e.target.result.openCount === 1 && e.target.result.ciphertext.length > 0);
            db.close();
          };
        };
      }),
    doc.id,
  );

  await page.evaluate(() => localStorage.removeItem('break-upgrade'));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.deepEqual(await version(), { version: DB_VERSION, stores: ['cards', 'ciphertexts', 'vaults'] });
  const after = await storedRecords(page);
  assert.equal(JSON.stringify(after.find((r) => r.id === 'order')), JSON.stringify(records[1]));
  const counted = after.find((r) => r.id === doc.id);
  assert.equal(counted.openCount, 1);
  assert.equal(counted.ciphertext, doc.ciphertext);
  assert.deepEqual(errors, []);
  await context.close();
});

// Installed before the application runs: the ciphertext of the record
// "stuck" cannot be written apart.
const REFUSE_ONE_MOVE = () => {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    if (this.name === 'ciphertexts' && args[1] === 'stuck') {
      throw new DOMException('The value cannot be written.', 'DataCloneError');
    }
    return put.apply(this, args);
  };
};

test('a record whose ciphertext cannot be moved stays whole, is listed, renamed and exported as before', async () => {
  const records = [
    { id: 'moved', fileName: 'moved.txt', ciphertext: 'QUJD', displayName: 'moved.txt' },
    { id: 'stuck', ciphertext: 'REVG', fileName: 'stuck.txt', displayName: 'stuck.txt' },
  ];
  const { page, context, errors } = await app.newPage({ path: '/blank.html', init: REFUSE_ONE_MOVE });
  await writeVersion1(page, records);
  await page.evaluate(() => localStorage.setItem('vault-lang', 'en'));
  await page.goto(app.server.url + '/index.html');
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);

  await card(page, 'stuck').locator('.win-fm-card__name').dblclick();
  await page.fill('#modalPromptInput', 'Renamed stuck');
  await page.click('#modalConfirmBtn');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#fmGrid .win-fm-card__name')].some((n) => n.textContent === 'Renamed stuck'),
  );
  for (const record of records) {
    const download = page.waitForEvent('download');
    await card(page, record.id).locator('[data-action="download"]').click();
    assert.equal((await fileBytes(download)).toString('utf8'), exported(record), record.id);
  }
  const inside = await page.evaluate(
    () =>
      new Promise((resolve) => {
        indexedDB.open('VelmoraDB').onsuccess = (event) => {
          const db = event.target.result;
          db.transaction('vaults').objectStore('vaults').getAll().onsuccess = (e) => {
            resolve(e.target.result.filter((v) => 'ciphertext' in v).map((v) => [v.id, v.displayName]));
            db.close();
          };
        };
      }),
  );
  assert.deepEqual(inside, [['stuck', 'Renamed stuck']]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a library with cards but no time index gets the index, and its newest vaults come first', async () => {
  const { page, context, errors } = await app.newPage({ path: '/blank.html' });
  // The layout of version 3: cards without the index by creation time.
  await page.evaluate(async () => {
    const db = await new Promise((ok, fail) => {
      const r = indexedDB.open('VelmoraDB', 3);
      r.onupgradeneeded = () => {
        r.result.createObjectStore('vaults', { keyPath: 'id' });
        r.result.createObjectStore('ciphertexts');
        r.result.createObjectStore('cards', { keyPath: 'id' });
      };
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const tx = db.transaction(['vaults', 'cards'], 'readwrite');
    for (const [id, createdAt] of [
      ['old', '2026-01-01T00:00:00.000Z'],
      ['new', '2026-03-01T00:00:00.000Z'],
    ]) {
      tx.objectStore('vaults').put({ id, fileName: `${id}.txt`, createdAt });
      tx.objectStore('cards').put({ id, fileName: `${id}.txt`, createdAt });
    }
    await new Promise((ok) => {
      tx.oncomplete = ok;
    });
    db.close();
  });
  await page.goto(app.server.url + '/index.html');
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);
  assert.deepEqual(await cardIds(page), ['new', 'old']);
  const layout = await page.evaluate(
    () =>
      new Promise((resolve) => {
        indexedDB.open('VelmoraDB').onsuccess = (event) => {
          const db = event.target.result;
          resolve({ version: db.version, indexes: [...db.transaction('cards').objectStore('cards').indexNames] });
          db.close();
        };
      }),
  );
  assert.deepEqual(layout, { version: DB_VERSION, indexes: ['createdAt'] });
  assert.deepEqual(errors, []);
  await context.close();
});
