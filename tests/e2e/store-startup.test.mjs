// Start-up and the vault store, after a restart of the browser on the same
// profile: the page asks for its database once, at its version, while the
// document is still loading (the first open after a restart is slow, and the
// File manager's count waits for it), and the File manager asks for the count
// and reads the listing once. A fresh profile then holds that one database and no
// other; a version-1 library is upgraded by that same open and still migrates
// losing nothing; the count shown is the library's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchPersistent, tempDir } from '../support/browser.mjs';
import { fakeRecord, seedRecords, storedRecords } from './fm-support.mjs';
import { DB_VERSION } from '../../store/vault-store.js';
import { VERSION_ONE_LIBRARY } from '../support/version-one-library.mjs';

let server;
before(async () => {
  server = await startServer({
    '/blank.html': { type: 'text/html; charset=utf-8', body: '<!DOCTYPE html><title>blank</title>' },
  });
});
after(async () => {
  await server?.close();
});

// Installed before the page's own scripts: every database open and every
// count and getAll the page asks for, in order, with whether the document
// was still loading, and the version each upgrade started from.
const WATCH_STORE_CALLS = () => {
  const calls = [];
  window.storeCalls = calls;
  const note = (what, fields) => {
    const call = { what, loading: document.readyState === 'loading', ...fields };
    calls.push(call);
    return call;
  };
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function (...args) {
    const call = note('open', { name: args[0], version: args[1] ?? null });
    const request = open.apply(this, args);
    request.addEventListener('upgradeneeded', (event) => {
      call.upgradedFrom = event.oldVersion;
    });
    return request;
  };
  for (const method of ['count', 'getAll']) {
    const own = IDBObjectStore.prototype[method];
    IDBObjectStore.prototype[method] = function (...args) {
      note(method, { store: this.name });
      return own.apply(this, args);
    };
  }
};

// Runs in the page: the databases of the origin, and the layout of the
// vault store (its stores, and the records still holding their ciphertext).
const DATABASES = async () => {
  const list = (await indexedDB.databases()).map(({ name, version }) => ({ name, version }));
  const db = await new Promise((resolve) => {
    indexedDB.open('VelmoraDB').onsuccess = (event) => resolve(event.target.result);
  });
  const tx = db.transaction('vaults');
  const vaults = tx.objectStore('vaults').getAll();
  await new Promise((resolve) => {
    tx.oncomplete = resolve;
  });
  db.close();
  return {
    list,
    stores: [...db.objectStoreNames],
    withCiphertextInside: vaults.result.filter((v) => 'ciphertext' in v).length,
  };
};

const records = [
  fakeRecord('alpha', { fileName: 'Relazione è €.pdf' }),
  fakeRecord('beta', { ciphertext: 'QUJDRA==' }),
  fakeRecord('gamma', { maxOpens: 3, openCount: 1 }),
];

// How each profile is filled before the restart under test.
const PROFILES = [
  { name: 'a fresh profile', stored: [], prepare: async () => {}, upgradedFrom: 0 },
  {
    name: 'a library of this version',
    stored: records,
    prepare: async (page) => {
      await page.goto(server.url + '/index.html');
      await page.waitForSelector('body[data-ready="true"]');
      await seedRecords(page, records);
    },
    upgradedFrom: undefined,
  },
  {
    name: 'a version-1 library',
    stored: records,
    prepare: async (page) => {
      await page.goto(server.url + '/blank.html');
      await page.evaluate(
        `(async () => { ${VERSION_ONE_LIBRARY} await writeVersionOne(${JSON.stringify(records)}); })()`,
      );
    },
    upgradedFrom: 1,
  },
];

for (const profile of PROFILES) {
  test(`after a restart on ${profile.name}: one open at the store's version while loading, one listing, the right count`, async () => {
    const dir = await tempDir('velmora-startup-');
    let context = null;
    try {
      context = await launchPersistent(dir.dir);
      await profile.prepare(context.pages()[0] ?? (await context.newPage()));
      await context.close();

      context = await launchPersistent(dir.dir);
      await context.addInitScript(WATCH_STORE_CALLS);
      const page = context.pages()[0] ?? (await context.newPage());
      const errors = [];
      page.on('pageerror', (error) => errors.push(error));
      await page.goto(server.url + '/index.html');
      await page.waitForSelector('body[data-ready="true"]');
      // The count asked for at start-up has been answered once it shows the
      // library's size (the markup's own text is 0).
      const expected = String(profile.stored.length);
      if (profile.stored.length > 0) {
        await page.waitForFunction((n) => document.getElementById('fmCount').textContent === n, expected);
      } else {
        await page.waitForFunction(() => window.storeCalls.some((c) => c.what === 'count'));
      }
      const calls = await page.evaluate(() => window.storeCalls);
      const opens = calls.filter((c) => c.what === 'open');
      assert.deepEqual(opens, [
        {
          what: 'open',
          name: 'VelmoraDB',
          version: DB_VERSION,
          loading: true,
          ...(profile.upgradedFrom === undefined ? {} : { upgradedFrom: profile.upgradedFrom }),
        },
      ]);
      // The listing reads the cards, or the records while a migration
      // still fills the cards; the counts include the migration's check.
      const reads = calls.filter((c) => c.what === 'getAll').map(({ store }) => store);
      assert.equal(reads.length, 1, `the File manager reads the listing once (${reads})`);
      assert.ok(
        calls.some((c) => c.what === 'count' && c.store === 'vaults'),
        'the File manager asks for the count',
      );
      assert.equal(await page.textContent('#fmCount'), expected);

      // Every record still there, exactly as written, once any move is done.
      let layout = await page.evaluate(DATABASES);
      for (let tries = 0; layout.withCiphertextInside > 0 && tries < 100; tries += 1) {
        await page.waitForTimeout(100);
        layout = await page.evaluate(DATABASES);
      }
      assert.deepEqual(layout, {
        list: [{ name: 'VelmoraDB', version: DB_VERSION }],
        stores: ['cards', 'ciphertexts', 'vaults'],
        withCiphertextInside: 0,
      });
      const back = await storedRecords(page);
      assert.deepEqual(
        back.map((r) => JSON.stringify(r)),
        profile.stored.map((r) => JSON.stringify(r)),
      );
      assert.deepEqual(errors, []);
    } finally {
      await context?.close();
      await dir.remove();
    }
  });
}
