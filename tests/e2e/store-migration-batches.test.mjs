// How a version-1 library moves to the split layout: several records to a
// transaction (a transaction per record made 10,000 small records take over
// ten times as long as writing them afresh), few megabytes of ciphertext to
// one (WebKit's quota is asked per transaction), a batch that aborts moved
// again one record at a time, and a page killed mid-way resumed at its next
// start without a record lost or changed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';
import { VERSION_ONE_LIBRARY, VERSION_ONE_LAYOUT, FIRST_MOVED, FIRST_IN } from '../support/version-one-library.mjs';

let app;
before(async () => {
  app = await setupApp({
    routes: { '/blank.html': { type: 'text/html; charset=utf-8', body: '<!DOCTYPE html><title>blank</title>' } },
  });
});
after(async () => {
  await app?.close();
});

const inPage = (page, body) => page.evaluate(`(async () => { ${VERSION_ONE_LIBRARY} ${VAULT_DB_HELPERS} ${body} })()`);
const LAYOUT = VERSION_ONE_LAYOUT;

async function waitMigrated(page, count, bytes) {
  let layout;
  for (let tries = 0; tries < 300; tries += 1) {
    layout = await inPage(page, LAYOUT(count, bytes));
    if (layout.inside === 0) break;
    await page.waitForTimeout(100);
  }
  return layout;
}

// Installed before the application runs: the keys of the ciphertexts each
// read-write transaction wrote apart, in window.movedTogether, and, while
// localStorage's "abort-with" names a key, the transaction writing that
// key's ciphertext aborts (a full disk, say).
const WATCH_MOVES = () => {
  const put = IDBObjectStore.prototype.put;
  const batches = new Map();
  window.movedTogether = [];
  IDBObjectStore.prototype.put = function (value, key) {
    if (this.name === 'ciphertexts') {
      let keys = batches.get(this.transaction);
      if (!keys) {
        keys = [];
        batches.set(this.transaction, keys);
        window.movedTogether.push(keys);
      }
      keys.push(key);
      if (key === localStorage.getItem('abort-with')) {
        const tx = this.transaction;
        const request = put.apply(this, [value, key]);
        request.onsuccess = () => tx.abort();
        return request;
      }
    }
    return put.apply(this, [value, key]);
  };
};

// Kills the page's renderer, as a crash or a killed process would.
async function crashPage(context, page) {
  const cdp = await context.newCDPSession(page);
  const crashed = page.waitForEvent('crash');
  // The command is never answered: its page is gone.
  cdp.send('Page.crash').catch(() => {});
  await crashed;
}

const ids = (from, to) => Array.from({ length: to - from }, (_, i) => 'v' + String(from + i).padStart(5, '0'));
const MB = 1024 * 1024;

test('records move in batches of at most 500 records or 8 MB of ciphertext, losing none', async (t) => {
  const cases = [
    { what: '1,200 small records', count: 1200, bytes: 1024, batches: [ids(0, 500), ids(500, 1000), ids(1000, 1200)] },
    // A batch stops once it holds 8 MB: a record of 3 MB past 6 MB closes it.
    { what: '5 records of 3 MB', count: 5, bytes: 3 * MB, batches: [ids(0, 3), ids(3, 5)] },
    { what: 'records past 8 MB each go alone', count: 3, bytes: 9 * MB, batches: [ids(0, 1), ids(1, 2), ids(2, 3)] },
  ];
  for (const { what, count, bytes, batches } of cases) {
    await t.test(what, async () => {
      const { page, context, errors } = await app.newPage({ path: '/blank.html', init: WATCH_MOVES });
      await inPage(page, `await writeVersionOne(versionOne(${count}, ${bytes}));`);
      await page.goto(app.server.url + '/index.html');
      const layout = await waitMigrated(page, count, bytes);
      assert.deepEqual(layout, { apart: count, inside: 0, records: count, changed: [] });
      assert.deepEqual(await page.evaluate(() => window.movedTogether), batches);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

test('a batch that aborts is moved again one record at a time; the record that aborts alone stays whole', async () => {
  const { page, context, errors } = await app.newPage({ path: '/blank.html', init: WATCH_MOVES });
  await inPage(page, `await writeVersionOne(versionOne(8, 1024)); localStorage.setItem('abort-with', 'v00005');`);
  await page.goto(app.server.url + '/index.html');
  // The batch aborts at v00005; v00000 to v00005 move again one by one,
  // v00005 aborts alone and is left whole, and the batches go on after it.
  const moves = [ids(0, 6), ...ids(0, 6).map((id) => [id]), ids(6, 8)];
  await page.waitForFunction((n) => window.movedTogether.length === n, moves.length);
  assert.deepEqual(await page.evaluate(() => window.movedTogether), moves);
  let layout;
  for (let tries = 0; tries < 100 && layout?.apart !== 7; tries += 1) layout = await inPage(page, LAYOUT(8, 1024));
  assert.deepEqual(layout, { apart: 7, inside: 1, records: 8, changed: [] });

  // Once the fault is gone, the next start moves the one left.
  await page.evaluate(() => localStorage.removeItem('abort-with'));
  await page.reload();
  layout = await waitMigrated(page, 8, 1024);
  assert.deepEqual(layout, { apart: 8, inside: 0, records: 8, changed: [] });
  assert.deepEqual(await page.evaluate(() => window.movedTogether), [['v00005']]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a page killed mid-way through the move loses nothing, and its next start moves the rest', async () => {
  const count = 400;
  const bytes = 100 * 1024;
  const { page, context } = await app.newPage({ path: '/blank.html' });
  await inPage(page, `await writeVersionOne(versionOne(${count}, ${bytes}));`);
  // Watched from a second page of the origin, so that the kill comes while
  // the application's page is between batches or inside one.
  const watcher = await context.newPage();
  await watcher.goto(app.server.url + '/blank.html');
  const midway = watcher.evaluate(`(async () => { ${FIRST_MOVED} })()`);
  await page.goto(app.server.url + '/index.html');
  const seen = await midway;
  await crashPage(context, page);
  assert.ok(seen < count, `the move had finished (${seen}) before the page was killed`);
  // Read from a page of its own: the killed page's process may have been the watcher's too.
  const check = await context.newPage();
  await check.goto(app.server.url + '/blank.html');
  let layout = await inPage(check, LAYOUT(count, bytes));
  assert.ok(layout.apart > 0 && layout.apart < count, `${layout.apart} of ${count} moved when the page was killed`);
  assert.equal(layout.apart + layout.inside, count);
  assert.equal(layout.records, count);
  assert.deepEqual(layout.changed, []);

  const again = await context.newPage();
  await again.goto(app.server.url + '/index.html');
  layout = await waitMigrated(again, count, bytes);
  assert.deepEqual(layout, { apart: count, inside: 0, records: count, changed: [] });
  await context.close();
});

// A library the previous version wrote: records and ciphertexts apart, no
// cards; written in the page with the helpers' split.
const WRITE_VERSION_TWO = (count) => `
  const opened = await new Promise((ok, fail) => {
    const r = indexedDB.open('VelmoraDB', 2);
    r.onupgradeneeded = () => {
      const s = r.result.createObjectStore('vaults', { keyPath: 'id' });
      s.createIndex('createdAt', 'createdAt', { unique: false });
      s.createIndex('fileName', 'fileName', { unique: false });
      r.result.createObjectStore('ciphertexts');
    };
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
  opened.close();
  const db = await vaultDb();
  await putVaultRecords(db, versionOne(${count}, 8));
  db.close();
`;

// Page-side: the number of records and of cards, and the ids whose card is
// not the record's descriptive members as the store shows them.
const CARD_LAYOUT = (count) => `
  const db = await vaultDb();
  const result = await new Promise((ok) => {
    const names = [...db.objectStoreNames];
    if (!names.includes('cards')) { ok({ stores: names }); return; }
    const tx = db.transaction(['vaults', 'cards']);
    const vaults = tx.objectStore('vaults').getAll();
    const cards = tx.objectStore('cards').getAll();
    tx.oncomplete = () => {
      const byId = new Map(cards.result.map((c) => [c.id, c]));
      const wrong = vaults.result
        .filter((v) => byId.has(v.id) && JSON.stringify(byId.get(v.id)) !== JSON.stringify(cardOf(v)))
        .map((v) => v.id);
      ok({ records: vaults.result.length, cards: cards.result.length, wrong });
    };
  });
  const back = await getVaultRecords(db);
  db.close();
  const expected = versionOne(${count}, 8);
  result.changed = expected.filter((r, i) => JSON.stringify(back[i]) !== JSON.stringify(r)).map((r) => r.id);
  return result;
`;

test('a page killed mid-way through filling the cards loses nothing; its next start fills and lists the rest', async () => {
  const count = 12_000;
  const { page, context } = await app.newPage({ path: '/blank.html' });
  await inPage(page, WRITE_VERSION_TWO(count));
  const watcher = await context.newPage();
  await watcher.goto(app.server.url + '/blank.html');
  const midway = watcher.evaluate(`(async () => { ${FIRST_IN('cards')} })()`);
  await page.goto(app.server.url + '/index.html');
  const seen = await midway;
  await crashPage(context, page);
  assert.ok(seen < count, `the cards were all written (${seen}) before the page was killed`);
  const check = await context.newPage();
  await check.goto(app.server.url + '/blank.html');
  let layout = await inPage(check, CARD_LAYOUT(count));
  assert.ok(layout.cards > 0 && layout.cards < count, `${layout.cards} of ${count} cards when the page was killed`);
  assert.deepEqual({ ...layout, cards: undefined }, { records: count, cards: undefined, wrong: [], changed: [] });

  // The next start lists every record at once (the cards still missing are
  // made from the records) and fills the rest.
  const again = await context.newPage();
  await again.goto(app.server.url + '/index.html');
  await again.waitForFunction((n) => document.getElementById('fmCount').textContent === String(n), count);
  for (let tries = 0; tries < 300; tries += 1) {
    layout = await inPage(check, CARD_LAYOUT(count));
    if (layout.cards === count) break;
    await check.waitForTimeout(100);
  }
  assert.deepEqual(layout, { records: count, cards: count, wrong: [], changed: [] });
  await context.close();
});
