// The vault store in real Chromium IndexedDB: schema, whole-record puts and
// replaces, reads, ordering, deletes, the single shared connection, writes
// that abort, change listeners, and records that survive a restart of the
// browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp, launchPersistent, tempDir } from '../support/browser.mjs';
import { modulePageRoutes } from './store-module-page.mjs';

let app;
before(async () => {
  app = await setupApp({ routes: await modulePageRoutes() });
});
after(async () => {
  await app?.close();
});

async function freshPage(init) {
  const opened = await app.newPage({ path: '/modules.html', init });
  await opened.page.waitForFunction(() => window.modules);
  return opened;
}

const record = (id, extra = {}) => ({
  id,
  fileName: `${id}.txt`,
  createdAt: '2026-03-12T10:00:00.000Z',
  ciphertext: 'AAAA',
  ...extra,
});

test('a new profile gets VelmoraDB v1 with the vaults store, keyed by id, and its two indexes', async () => {
  const { page, context, errors } = await freshPage();
  const schema = await page.evaluate(async () => {
    const { vaultStore } = window.modules;
    const empty = await vaultStore.dbGetAll();
    const db = await vaultStore.openDB();
    const store = db.transaction('vaults').objectStore('vaults');
    return {
      empty,
      name: db.name,
      version: db.version,
      stores: [...db.objectStoreNames],
      keyPath: store.keyPath,
      autoIncrement: store.autoIncrement,
      indexes: [...store.indexNames].map((n) => {
        const index = store.index(n);
        return { name: n, keyPath: index.keyPath, unique: index.unique, multiEntry: index.multiEntry };
      }),
    };
  });
  assert.deepEqual(schema, {
    empty: [],
    name: 'VelmoraDB',
    version: 1,
    stores: ['vaults'],
    keyPath: 'id',
    autoIncrement: false,
    indexes: [
      { name: 'createdAt', keyPath: 'createdAt', unique: false, multiEntry: false },
      { name: 'fileName', keyPath: 'fileName', unique: false, multiEntry: false },
    ],
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test('put, replace, get, getAll order, delete and clear', async () => {
  const { page, context, errors } = await freshPage();
  const ids = ['b', 'a', 'B', 'é', '10', '9', 'a b', 'Z'];
  const result = await page.evaluate(
    async ({ records }) => {
      const { vaultStore } = window.modules;
      localStorage.setItem('vault-activity', JSON.stringify(['kept entry']));
      for (const r of records) await vaultStore.dbPut(r);
      await vaultStore.dbPut({ ...records[0], displayName: 'second put', ciphertext: 'BBBB' });
      const replaced = await vaultStore.dbGet(records[0].id);
      const copy = await vaultStore.dbGet('a');
      copy.fileName = 'changed only in the copy';
      const afterCopyChange = (await vaultStore.dbGet('a')).fileName;
      const missing = await vaultStore.dbGet('no-such-id');
      const all = await vaultStore.dbGetAll();
      const deleteMissing = await vaultStore.dbDelete('no-such-id');
      await vaultStore.dbDelete('B');
      const afterDelete = (await vaultStore.dbGetAll()).map((r) => r.id);
      await vaultStore.dbClear();
      return {
        replaced,
        afterCopyChange,
        missing,
        allIds: all.map((r) => r.id),
        count: all.length,
        deleteMissing: deleteMissing === undefined,
        afterDelete,
        afterClear: await vaultStore.dbGetAll(),
        activity: localStorage.getItem('vault-activity'),
      };
    },
    { ids, records: ids.map((id) => record(id)) },
  );
  const sorted = ['10', '9', 'B', 'Z', 'a', 'a b', 'b', 'é']; // code unit order
  assert.deepEqual(result.replaced, { ...record('b'), displayName: 'second put', ciphertext: 'BBBB' });
  assert.equal(result.afterCopyChange, 'a.txt');
  assert.equal(result.missing, null);
  assert.deepEqual(result.allIds, sorted);
  assert.equal(result.count, ids.length);
  assert.ok(result.deleteMissing);
  assert.deepEqual(
    result.afterDelete,
    sorted.filter((id) => id !== 'B'),
  );
  assert.deepEqual(result.afterClear, []);
  assert.equal(result.activity, '["kept entry"]');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a record without a usable id is refused and nothing changes', async () => {
  const { page, context } = await freshPage();
  const result = await page.evaluate(async (base) => {
    const { vaultStore } = window.modules;
    await vaultStore.dbPut(base);
    const outcomes = [];
    for (const bad of [{ fileName: 'no id' }, { id: null }, { id: {} }, { id: true }]) {
      outcomes.push(
        await vaultStore.dbPut(bad).then(
          () => 'stored',
          (err) => err.name,
        ),
      );
    }
    return { outcomes, all: await vaultStore.dbGetAll() };
  }, record('only'));
  assert.deepEqual(result.outcomes, ['DataError', 'DataError', 'DataError', 'DataError']);
  assert.deepEqual(result.all, [record('only')]);
  await context.close();
});

test('one connection: every caller shares the first open', async () => {
  const countOpens = () => {
    window.openCalls = 0;
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function (...args) {
      if (args[0] === 'VelmoraDB') window.openCalls += 1;
      return open.apply(this, args);
    };
  };
  const { page, context } = await freshPage(countOpens);
  const result = await page.evaluate(async (r) => {
    const { vaultStore } = window.modules;
    const first = vaultStore.openDB();
    const second = vaultStore.openDB();
    await Promise.all([
      vaultStore.dbPut(r),
      vaultStore.dbGetAll(),
      vaultStore.dbGet('x'),
      vaultStore.dbDelete('y'),
      first,
    ]);
    return {
      samePromise: first === second,
      sameConnection: (await first) === (await vaultStore.openDB()),
      opens: window.openCalls,
    };
  }, record('x'));
  assert.deepEqual(result, { samePromise: true, sameConnection: true, opens: 1 });
  await context.close();
});

test('a failed open is shared by the calls made while it runs, and the next call opens afresh', async () => {
  const countOpens = () => {
    window.openCalls = 0;
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function (...args) {
      if (args[0] === 'VelmoraDB') window.openCalls += 1;
      return open.apply(this, args);
    };
  };
  const { page, context } = await freshPage(countOpens);
  const result = await page.evaluate(async () => {
    // A newer database on the profile makes the version-1 open fail.
    await new Promise((resolve, reject) => {
      const req = indexedDB.open('VelmoraDB', 2);
      req.onsuccess = () => {
        req.result.close();
        resolve();
      };
      req.onerror = () => reject(req.error);
    });
    window.openCalls = 0;
    const { vaultStore } = window.modules;
    const outcome = (p) =>
      p.then(
        () => 'ok',
        (err) => err,
      );
    const together = await Promise.all(
      [vaultStore.openDB(), vaultStore.openDB(), vaultStore.dbGetAll(), vaultStore.dbGet('x')].map(outcome),
    );
    const opensTogether = window.openCalls;
    const later = await outcome(vaultStore.dbPut({ id: 'x' }));
    return {
      names: [...together, later].map((e) => e.name),
      shared: together.every((e) => e === together[0]),
      opensTogether,
      opens: window.openCalls,
    };
  });
  assert.deepEqual(result, { names: Array(5).fill('VersionError'), shared: true, opensTogether: 1, opens: 2 });
  await context.close();
});

test('a write whose transaction aborts rejects with the store error and leaves the records as they were', async () => {
  const { page, context, errors } = await freshPage();
  for (const operation of ['put', 'delete', 'clear']) {
    const result = await page.evaluate(
      async ({ operation, records }) => {
        const { vaultStore } = window.modules;
        await vaultStore.dbClear();
        for (const r of records) await vaultStore.dbPut(r);
        const before = await vaultStore.dbGetAll();
        // After the real request, a second insert of one key fails inside the
        // same transaction, which the storage then aborts.
        const proto = IDBObjectStore.prototype;
        const original = proto[operation];
        const durabilities = [];
        proto[operation] = function (...args) {
          const request = original.apply(this, args);
          durabilities.push(this.transaction.durability);
          this.add({ id: 'duplicate' });
          this.add({ id: 'duplicate' });
          return request;
        };
        const call = {
          put: () => vaultStore.dbPut({ ...records[0], fileName: 'changed' }),
          delete: () => vaultStore.dbDelete(records[1].id),
          clear: () => vaultStore.dbClear(),
        }[operation];
        let outcome;
        try {
          outcome = await call().then(
            () => 'resolved',
            (err) => err.name,
          );
        } finally {
          proto[operation] = original;
        }
        return {
          outcome,
          durabilities,
          unchanged: JSON.stringify(await vaultStore.dbGetAll()) === JSON.stringify(before),
        };
      },
      { operation, records: [record('first'), record('second')] },
    );
    assert.deepEqual(result, { outcome: 'ConstraintError', durabilities: ['strict'], unchanged: true }, operation);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('listeners hear of each committed write before the writer goes on, of a batch once, never of a refused write', async () => {
  const { page, context, errors } = await freshPage();
  const heard = await page.evaluate(
    async (records) => {
      const { vaultStore } = window.modules;
      const heard = [];
      const stop = vaultStore.onVaultsChanged(() => heard.push('changed'));
      await vaultStore.dbPut(records[0]);
      heard.push('put');
      await vaultStore.dbDelete(records[0].id);
      heard.push('delete');
      await vaultStore.dbClear();
      heard.push('clear');
      await vaultStore.dbPut({ fileName: 'no id' }).catch(() => heard.push('refused'));
      const result = await vaultStore.batchVaultWrites(async () => {
        for (const record of records) await vaultStore.dbPut(record);
        heard.push('batch written');
        return 'batch result';
      });
      heard.push(result);
      await vaultStore.batchVaultWrites(() =>
        vaultStore.dbPut({ id: null }).catch(() => heard.push('refused in batch')),
      );
      heard.push('batch without a write');
      await vaultStore
        .batchVaultWrites(async () => {
          await vaultStore.dbPut(records[0]);
          throw new Error('batch failed');
        })
        .catch((error) => heard.push(error.message));
      // A failing listener, plain or async, reaches neither the writer nor the others.
      const stopThrowing = vaultStore.onVaultsChanged(() => {
        throw new Error('listener failed');
      });
      const stopRejecting = vaultStore.onVaultsChanged(async () => {
        throw new Error('listener rejected');
      });
      await vaultStore.dbDelete(records[1].id);
      heard.push('delete beside failing listeners');
      stop();
      stopThrowing();
      stopRejecting();
      await vaultStore.dbClear();
      heard.push('clear unheard');
      await new Promise((ok) => setTimeout(ok, 0));
      return heard;
    },
    [record('one'), record('two')],
  );
  assert.deepEqual(heard, [
    'changed',
    'put',
    'changed',
    'delete',
    'changed',
    'clear',
    'refused',
    'batch written',
    'changed',
    'batch result',
    'refused in batch',
    'batch without a write',
    'changed',
    'batch failed',
    'changed',
    'delete beside failing listeners',
    'clear unheard',
  ]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('stored records survive a restart of the browser on the same profile', async () => {
  const profile = await tempDir('velmora-store-profile-');
  const url = app.server.url + '/modules.html';
  const records = [record('kept-1', { displayName: 'Relazione è €' }), record('kept-2')];
  try {
    let context = await launchPersistent(profile.dir);
    let page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.modules);
    await page.evaluate(async (list) => {
      const { vaultStore } = window.modules;
      for (const r of list) await vaultStore.dbPut(r);
      await vaultStore.dbPut({ id: 'gone' });
      await vaultStore.dbDelete('gone');
    }, records);
    await context.close();

    context = await launchPersistent(profile.dir);
    page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.modules);
    const stored = await page.evaluate(() => window.modules.vaultStore.dbGetAll());
    assert.deepEqual(stored, records);
    await context.close();
  } finally {
    await profile.remove();
  }
});
