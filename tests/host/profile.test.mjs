// The persistent profile: stored data survives a restart, and two starts on
// one profile share it without losing anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { makeUser, startTestHost, launch, PRODUCT_HOST, BUILD_DIR } from './support/host.mjs';

// Writes one localStorage key and one IndexedDB record named `tag`, durably.
const WRITE = (tag) => `
  localStorage.setItem('key-' + ${JSON.stringify(tag)}, ${JSON.stringify(tag)});
  const db = await new Promise((ok, fail) => {
    const open = indexedDB.open('profile-test', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('records');
    open.onsuccess = () => ok(open.result);
    open.onerror = () => fail(open.error);
  });
  for (let i = 0; i < 20; i++) {
    await new Promise((ok, fail) => {
      const tx = db.transaction('records', 'readwrite', { durability: 'strict' });
      tx.objectStore('records').put({ tag: ${JSON.stringify(tag)}, i }, ${JSON.stringify(tag)} + '-' + i);
      tx.oncomplete = ok;
      tx.onerror = () => fail(tx.error);
    });
  }
  db.close();
  return true;`;

const READ = `
  const keys = Object.keys(localStorage).filter((k) => k.startsWith('key-')).sort();
  const db = await new Promise((ok, fail) => {
    const open = indexedDB.open('profile-test', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('records');
    open.onsuccess = () => ok(open.result);
    open.onerror = () => fail(open.error);
  });
  const records = await new Promise((ok) => {
    const all = db.transaction('records').objectStore('records').getAllKeys();
    all.onsuccess = () => ok(all.result.length);
  });
  db.close();
  return { keys, records };`;

test('stored data survives a restart on the same profile', async () => {
  const user = await makeUser();
  try {
    const first = await startTestHost(user);
    assert.equal(await first.eval(WRITE('a')), true);
    assert.deepEqual(await first.close(), { code: 0, signal: null });

    const second = await startTestHost(user);
    assert.deepEqual(await second.eval(READ), { keys: ['key-a'], records: 20 });
    await second.close();
  } finally {
    await user.remove();
  }
});

test('two starts on one profile both open a window and neither loses stored data', async () => {
  const user = await makeUser();
  try {
    const owner = await startTestHost(user);
    const second = launch(PRODUCT_HOST, user);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await owner.loaded(1);
    // Both windows write at the same time.
    await Promise.all([owner.eval(WRITE('one'), 0), owner.eval(WRITE('two'), 1)]);
    assert.deepEqual(await owner.eval(READ, 0), { keys: ['key-one', 'key-two'], records: 40 });
    assert.deepEqual(await owner.close(), { code: 0, signal: null });

    const later = await startTestHost(user);
    assert.deepEqual(await later.eval(READ), { keys: ['key-one', 'key-two'], records: 40 });
    await later.close();
  } finally {
    await user.remove();
  }
});

// A profile the GTK 4 backend wrote (WebKitGTK 6.0 keeps the page's storage
// per origin under storage/) is read by the GTK 3 one (WebKitGTK 4.1 reads
// the older layout), and what the GTK 3 one writes on top is kept.
const GTK4_HOST = join(BUILD_DIR, 'velmora-test-host-gtk4');
test(
  'a profile the GTK 4 backend wrote keeps its data under the GTK 3 backend',
  { skip: !existsSync(GTK4_HOST) },
  async () => {
    const user = await makeUser();
    try {
      const gtk4 = await startTestHost(user, { binary: GTK4_HOST });
      assert.equal((await gtk4.request('windows'))[0].toolkit, 'gtk4');
      assert.equal(await gtk4.eval(WRITE('a')), true);
      assert.deepEqual(await gtk4.close(), { code: 0, signal: null });

      const gtk3 = await startTestHost(user);
      assert.equal((await gtk3.request('windows'))[0].toolkit, 'gtk3');
      assert.deepEqual(await gtk3.eval(READ), { keys: ['key-a'], records: 20 });
      assert.equal(await gtk3.eval(WRITE('b')), true);
      assert.deepEqual(await gtk3.close(), { code: 0, signal: null });

      const again = await startTestHost(user);
      assert.deepEqual(await again.eval(READ), { keys: ['key-a', 'key-b'], records: 40 });
      await again.close();
    } finally {
      await user.remove();
    }
  },
);
