// The File manager's list, count, search and sort read the records'
// descriptive members only: a record whose ciphertext is gone is drawn,
// found and sorted all the same, and the page never asks the ciphertexts
// store for anything while doing so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, seedRecords, cardIds, openEnglishPage } from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// Logs the object store named by every transaction and request the page makes.
const LOG_STORE_ACCESS = () => {
  window.storeAccess = [];
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (names, ...rest) {
    window.storeAccess.push(...[names].flat().map((n) => `transaction ${n}`));
    return transaction.call(this, names, ...rest);
  };
  for (const method of ['get', 'getAll', 'getAllKeys', 'count', 'openCursor', 'openKeyCursor']) {
    const original = IDBObjectStore.prototype[method];
    IDBObjectStore.prototype[method] = function (...args) {
      window.storeAccess.push(`${method} ${this.name}`);
      return original.apply(this, args);
    };
  }
};

const shownIds = (page, ids) =>
  page.waitForFunction(
    (wanted) =>
      JSON.stringify([...document.querySelectorAll('#fmGrid .win-fm-card')].map((c) => c.dataset.id)) ===
      JSON.stringify(wanted),
    ids,
  );

test('list, count, search and sort never touch the ciphertexts, and a record without one is drawn', async () => {
  const { page, errors } = await openEnglishPage(app, { init: LOG_STORE_ACCESS });
  const records = [
    fakeRecord('alpha', { displayName: 'Alpha notes', size: 10, createdAt: '2026-03-01T10:00:00.000Z' }),
    fakeRecord('bravo', { displayName: 'Bravo plan', size: 30, createdAt: '2026-03-03T10:00:00.000Z' }),
    fakeRecord('charlie', { displayName: 'Charlie plan', size: 20, createdAt: '2026-03-02T10:00:00.000Z' }),
  ];
  await seedRecords(page, records);
  // The ciphertext of one record is taken away behind the application's back.
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        indexedDB.open('VelmoraDB').onsuccess = (event) => {
          const tx = event.target.result.transaction('ciphertexts', 'readwrite');
          tx.objectStore('ciphertexts').delete('bravo');
          tx.oncomplete = () => {
            event.target.result.close();
            resolve();
          };
        };
      }),
  );
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  // After the restart: the count, then the grid, its search and its sorts.
  await page.waitForFunction(() => document.getElementById('fmCount').textContent === '3');
  await page.click('.win-nav__item[data-view="filemanager"]');
  await shownIds(page, ['bravo', 'charlie', 'alpha']);
  await page.fill('#fmSearch', 'plan');
  await shownIds(page, ['bravo', 'charlie']);
  await page.selectOption('#fmSort', 'size-asc');
  await shownIds(page, ['charlie', 'bravo']);
  await page.fill('#fmSearch', '');
  await page.selectOption('#fmSort', 'name-desc');
  await shownIds(page, ['charlie', 'bravo', 'alpha']);
  assert.equal(await page.textContent('#statusFileCount'), '3');

  const access = await page.evaluate(() => [...new Set(window.storeAccess)]);
  assert.ok(access.includes('getAll cards'), access.join(', '));
  // The migration's check at start counts the ciphertexts store; nothing
  // reads from it.
  assert.deepEqual(
    access.filter((entry) => entry.includes('ciphertexts') && !/^(transaction|count) /.test(entry)),
    [],
  );
  assert.deepEqual((await cardIds(page)).length, 3);
  assert.deepEqual(errors, []);
});

test('the count shows from the store before the records are read', async () => {
  const { page, errors } = await openEnglishPage(app);
  await seedRecords(page, [fakeRecord('one'), fakeRecord('two'), fakeRecord('three')]);
  // From now on no list read ever answers.
  await page.evaluate(() => {
    IDBObjectStore.prototype.getAll = () => ({});
  });
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForFunction(() => document.getElementById('fmCount').textContent === '3');
  assert.equal(await page.textContent('#statusFileCount'), '3');
  assert.deepEqual(await cardIds(page), []);
  assert.deepEqual(errors, []);
});
