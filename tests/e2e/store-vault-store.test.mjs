// The vault store in real Chromium IndexedDB: schema, whole-record puts and
// replaces, reads, ordering, deletes, the single shared connection, writes
// that abort, change listeners, and records that survive a restart of the
// browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp, launchPersistent, tempDir } from '../support/browser.mjs';
import { modulePageRoutes } from './store-module-page.mjs';
import { CARD_MEMBERS } from '../../store/vault-record-parts.js';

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

test('a new profile gets VelmoraDB v4: the vaults store keyed by id with its two indexes, the ciphertexts store, the cards store by time', async () => {
  const { page, context, errors } = await freshPage();
  const schema = await page.evaluate(async () => {
    const { vaultStore } = window.modules;
    const empty = await vaultStore.dbGetAll();
    const db = await vaultStore.openDB();
    const tx = db.transaction(['vaults', 'ciphertexts', 'cards']);
    const describe = (store) => ({
      keyPath: store.keyPath,
      autoIncrement: store.autoIncrement,
      indexes: [...store.indexNames].map((n) => {
        const index = store.index(n);
        return { name: n, keyPath: index.keyPath, unique: index.unique, multiEntry: index.multiEntry };
      }),
    });
    return {
      empty,
      name: db.name,
      version: db.version,
      stores: [...db.objectStoreNames],
      vaults: describe(tx.objectStore('vaults')),
      ciphertexts: describe(tx.objectStore('ciphertexts')),
      cards: describe(tx.objectStore('cards')),
    };
  });
  assert.deepEqual(schema, {
    empty: [],
    name: 'VelmoraDB',
    version: 4,
    stores: ['cards', 'ciphertexts', 'vaults'],
    vaults: {
      keyPath: 'id',
      autoIncrement: false,
      indexes: [
        { name: 'createdAt', keyPath: 'createdAt', unique: false, multiEntry: false },
        { name: 'fileName', keyPath: 'fileName', unique: false, multiEntry: false },
      ],
    },
    ciphertexts: { keyPath: null, autoIncrement: false, indexes: [] },
    cards: {
      keyPath: 'id',
      autoIncrement: false,
      indexes: [{ name: 'createdAt', keyPath: 'createdAt', unique: false, multiEntry: false }],
    },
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
    // A newer database on the profile makes the store's open fail.
    await new Promise((resolve, reject) => {
      const req = indexedDB.open('VelmoraDB', window.modules.vaultStore.DB_VERSION + 1);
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
        // After the real request on the descriptive store, a second insert
        // of one key fails inside the same transaction, which the storage
        // then aborts.
        const proto = IDBObjectStore.prototype;
        const original = proto[operation];
        const durabilities = [];
        proto[operation] = function (...args) {
          const request = original.apply(this, args);
          if (this.name === 'vaults') {
            durabilities.push(this.transaction.durability);
            this.add({ id: 'duplicate' });
            this.add({ id: 'duplicate' });
          }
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

// Runs in the page: what the two object stores hold, as raw entries; a
// ciphertext kept as a Blob is given as { at, blob: its text }.
const RAW_STORES = async () => {
  const db = await window.modules.vaultStore.openDB();
  const tx = db.transaction(['vaults', 'ciphertexts']);
  const all = (store, what) =>
    new Promise((ok) => {
      tx.objectStore(store)[what]().onsuccess = (e) => ok(e.target.result);
    });
  const described = async (entry) =>
    entry?.ciphertext instanceof Blob ? { at: entry.at, blob: await entry.ciphertext.text() } : entry;
  return {
    vaults: await all('vaults', 'getAll'),
    ciphertextKeys: await all('ciphertexts', 'getAllKeys'),
    ciphertexts: await Promise.all((await all('ciphertexts', 'getAll')).map(described)),
  };
};

test('a record is kept in two parts and read back whole, member order and odd ciphertexts included', async () => {
  const { page, context, errors } = await freshPage();
  const records = [
    record('a'),
    { ciphertext: 'Zmlyc3Q=', id: 'b', fileName: 'first.txt' },
    { id: 'c', ciphertext: { toString: 0 }, size: 3 },
    { id: 'd', fileName: 'none.txt' },
    { id: 7, fileName: 'old numeric id', ciphertext: 12345, tail: [1, { x: null }] },
  ];
  const result = await page.evaluate(
    async ({ records, rawSource }) => {
      const raw = (0, eval)(`(${rawSource})`);
      const { vaultStore } = window.modules;
      for (const r of records) await vaultStore.dbPut(r);
      const stored = await raw();
      const whole = await vaultStore.dbGetAll();
      const one = await vaultStore.dbGet('b');
      const metas = await vaultStore.dbGetAllMeta();
      const meta = await vaultStore.dbGetMeta('a');
      const count = await vaultStore.dbCountVaults();
      // A record put again without a ciphertext keeps none.
      await vaultStore.dbPut({ id: 'a', fileName: 'emptied' });
      const emptied = await raw();
      await vaultStore.dbDelete('b');
      const deleted = await raw();
      await vaultStore.dbClear();
      return {
        stored,
        wholeText: JSON.stringify(whole),
        oneText: JSON.stringify(one),
        metas,
        meta,
        missing: [await vaultStore.dbGetMeta('nope'), await vaultStore.dbGet('nope')],
        count,
        emptiedKeys: emptied.ciphertextKeys,
        deletedKeys: [deleted.vaults.map((v) => v.id), deleted.ciphertextKeys],
        cleared: await raw(),
        countCleared: await vaultStore.dbCountVaults(),
      };
    },
    { records, rawSource: RAW_STORES.toString() },
  );
  const withoutCiphertext = ({ ciphertext, ...rest }) => rest;
  // Keys ascend: numbers before texts.
  const byKey = [records[4], records[0], records[1], records[2], records[3]];
  assert.deepEqual(result.stored.vaults, byKey.map(withoutCiphertext));
  assert.deepEqual(result.stored.ciphertextKeys, [7, 'a', 'b', 'c']);
  assert.deepEqual(result.stored.ciphertexts, [
    { at: 2, ciphertext: 12345 },
    // Small ciphertexts are kept inline (a Blob is a file of its own).
    { at: 3, ciphertext: 'AAAA' },
    { at: 0, ciphertext: 'Zmlyc3Q=' },
    { at: 1, ciphertext: { toString: 0 } },
  ]);
  assert.equal(result.wholeText, JSON.stringify(byKey));
  assert.equal(result.oneText, JSON.stringify(records[1]));
  assert.deepEqual(result.metas, byKey.map(withoutCiphertext));
  assert.deepEqual(result.meta, withoutCiphertext(records[0]));
  assert.deepEqual(result.missing, [null, null]);
  assert.equal(result.count, 5);
  assert.deepEqual(result.emptiedKeys, [7, 'b', 'c']);
  assert.deepEqual(result.deletedKeys, [
    [7, 'a', 'c', 'd'],
    [7, 'c'],
  ]);
  assert.deepEqual(result.cleared, { vaults: [], ciphertextKeys: [], ciphertexts: [] });
  assert.equal(result.countCleared, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

// Logs the object store names of every transaction and request the page makes.
const LOG_STORE_ACCESS = () => {
  window.storeAccess = [];
  const db = IDBDatabase.prototype;
  const transaction = db.transaction;
  db.transaction = function (names, ...rest) {
    window.storeAccess.push(...[names].flat().map((n) => `tx:${n}`));
    return transaction.call(this, names, ...rest);
  };
  for (const method of ['get', 'getAll', 'getAllKeys', 'count', 'openCursor', 'put', 'delete']) {
    const original = IDBObjectStore.prototype[method];
    IDBObjectStore.prototype[method] = function (...args) {
      window.storeAccess.push(`${method}:${this.name}`);
      return original.apply(this, args);
    };
  }
};

test('descriptive reads, the count and descriptive updates never reach the ciphertexts', async () => {
  const { page, context, errors } = await freshPage(LOG_STORE_ACCESS);
  const result = await page.evaluate(async (r) => {
    const { vaultStore } = window.modules;
    await vaultStore.dbPut({ ...r, salt: 'AAAA', iv: 'AAAA', size: 4 });
    // The migration's own check (counts) runs after the first listing: let it pass first.
    await vaultStore.dbGetAllCards();
    await new Promise((resolve) => setTimeout(resolve, 300));
    window.storeAccess = [];
    const metas = await vaultStore.dbGetAllMeta();
    const cards = await vaultStore.dbGetAllCards();
    await vaultStore.dbGetMeta(r.id);
    await vaultStore.dbCountVaults();
    const renamed = await vaultStore.dbUpdateMeta(r.id, (current) => ({ ...current, displayName: 'renamed' }));
    const access = [...new Set(window.storeAccess)];
    return { metas, cards, renamed, access, whole: JSON.stringify(await vaultStore.dbGet(r.id)) };
  }, record('m'));
  assert.deepEqual(result.access, [
    'tx:vaults',
    'getAll:vaults',
    'tx:cards',
    'count:vaults',
    'count:cards',
    'getAll:cards',
    'get:vaults',
    'put:vaults',
    'put:cards',
  ]);
  assert.equal(result.metas[0].ciphertext, undefined);
  // A card holds what a card shows and nothing of the key material.
  assert.deepEqual(result.cards, [{ id: 'm', fileName: 'm.txt', createdAt: '2026-03-12T10:00:00.000Z', size: 4 }]);
  assert.ok(['id', 'fileName', 'createdAt', 'size'].every((key) => CARD_MEMBERS.includes(key)));
  assert.equal(result.renamed.displayName, 'renamed');
  assert.equal(
    result.whole,
    JSON.stringify({ ...record('m'), salt: 'AAAA', iv: 'AAAA', size: 4, displayName: 'renamed' }),
  );
  assert.deepEqual(errors, []);
  await context.close();
});

test('updates: one transaction, the ciphertext written again only when it changed, refused changes write nothing', async () => {
  const { page, context, errors } = await freshPage(LOG_STORE_ACCESS);
  const result = await page.evaluate(
    async (r) => {
      const { vaultStore } = window.modules;
      await vaultStore.dbPut(r);
      const writesOf = async (work) => {
        window.storeAccess = [];
        const outcome = await work().then(
          (value) => value,
          (error) => error.name,
        );
        return { outcome, writes: window.storeAccess.filter((a) => a.startsWith('put:')) };
      };
      const counted = await writesOf(() =>
        vaultStore.dbUpdate(r.id, (current) => ({ ...current, openCount: current.openCount + 1 })),
      );
      const reencrypted = await writesOf(() =>
        vaultStore.dbUpdate(r.id, (current) => ({ ...current, ciphertext: 'QkJCQg==' })),
      );
      const created = await writesOf(() => vaultStore.dbUpdate('new', (current) => ({ ...r, id: 'new', current })));
      const metaWithBytes = await writesOf(() =>
        vaultStore.dbUpdateMeta(r.id, (current) => ({ ...current, ciphertext: 'x', openCount: 9 })),
      );
      const metaMoved = await writesOf(() => vaultStore.dbUpdateMeta(r.id, (current) => ({ ...current, id: 'moved' })));
      const metaMissing = await writesOf(() =>
        vaultStore.dbUpdateMeta('nope', (current) => {
          if (!current) throw new RangeError('gone');
          return current;
        }),
      );
      return {
        counted: counted.writes,
        reencrypted: reencrypted.writes,
        created: [created.writes, created.outcome.current],
        refused: [metaWithBytes, metaMoved, metaMissing].map((o) => [o.outcome, o.writes.length]),
        after: await vaultStore.dbGetAll(),
      };
    },
    record('u', { openCount: 0 }),
  );
  assert.deepEqual(result.counted, ['put:vaults', 'put:cards']);
  assert.deepEqual(result.reencrypted, ['put:vaults', 'put:cards', 'put:ciphertexts']);
  assert.deepEqual(result.created, [['put:vaults', 'put:cards', 'put:ciphertexts'], null]);
  assert.deepEqual(result.refused, [
    ['TypeError', 0],
    ['TypeError', 0],
    ['RangeError', 0],
  ]);
  assert.deepEqual(result.after, [
    { ...record('u', { openCount: 0 }), id: 'new', current: null },
    record('u', { openCount: 1, ciphertext: 'QkJCQg==' }),
  ]);
  assert.deepEqual(errors, []);
  await context.close();
});

// The listing is read in pages: around a page's bounds (250 records) and with
// keys of both types (numbers sort before strings), every record comes once,
// in key order, each read as its descriptive members.
test('the listing of hundreds of records has each once, in key order, whatever the page bounds', async () => {
  const { page, errors } = await freshPage();
  for (const total of [249, 250, 251, 501, 760]) {
    const result = await page.evaluate(async (n) => {
      const { vaultStore } = window.modules;
      await vaultStore.dbClear();
      const ids = Array.from({ length: n }, (_, i) => (i % 7 === 0 ? i : `r-${String(i).padStart(4, '0')}`));
      const batch = ids.map((id) => ({ id, fileName: `f-${id}`, ciphertext: 'QUJD' }));
      await vaultStore.batchVaultWrites(async () => {
        for (const r of batch) await vaultStore.dbPut(r);
      });
      const metas = await vaultStore.dbGetAllMeta();
      const expected = [...ids].sort((a, b) => indexedDB.cmp(a, b));
      return {
        inOrder: JSON.stringify(metas.map((m) => m.id)) === JSON.stringify(expected),
        descriptive: metas.every((m) => m.fileName === `f-${m.id}` && !('ciphertext' in m)),
        count: metas.length,
      };
    }, total);
    assert.deepEqual(result, { inOrder: true, descriptive: true, count: total }, `${total} records`);
  }
  assert.deepEqual(errors, []);
});

test('the newest cards come by creation time, the first by key among those at the same time', async () => {
  const { page, context, errors } = await freshPage();
  const result = await page.evaluate(async () => {
    const { vaultStore } = window.modules;
    const at = (day) => `2026-03-${String(day).padStart(2, '0')}T10:00:00.000Z`;
    const records = [
      ['a', at(1)],
      ['b', at(5)],
      ['c', at(3)],
      ['d', at(5)],
      ['e', at(9)],
      ['f', at(5)],
      ['g', 12345],
    ].map(([id, createdAt]) => ({ id, fileName: `${id}.txt`, createdAt, ciphertext: 'AAAA' }));
    for (const r of records) await vaultStore.dbPut(r);
    const ids = async (n) => (await vaultStore.dbGetNewestCards(n)).map((c) => c.id).sort();
    return { one: await ids(1), three: await ids(3), four: await ids(4), all: await ids(20) };
  });
  // e is newest; then b, d, f share a time: the first by key complete the count.
  assert.deepEqual(result, {
    one: ['e'],
    three: ['b', 'd', 'e'],
    four: ['b', 'd', 'e', 'f'],
    all: ['a', 'b', 'c', 'd', 'e', 'f', 'g'],
  });
  assert.deepEqual(errors, []);
  await context.close();
});
