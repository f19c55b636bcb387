// The page scripts, the bridge and the private origin, in the real
// WebKitGTK: the test host serves the UI document plus small test pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, BUILD_DIR } from './support/host.mjs';

let user;
let host;
before(async () => {
  user = await makeUser();
  host = await startTestHost(user);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

test('the start page is the built UI document, at velmora://app/index.html', async () => {
  const [first] = await host.request('windows');
  assert.equal(first.uri, 'velmora://app/index.html');
  const expected = await readFile(join(BUILD_DIR, 'ui', 'index.html'), 'utf8');
  const served = await host.eval(`
    const r = await fetch('/index.html');
    return { status: r.status, type: r.headers.get('Content-Type'), text: await r.text(),
             csp: r.headers.get('Content-Security-Policy') };`);
  assert.equal(served.status, 200);
  assert.equal(served.type, 'text/html');
  assert.equal(served.csp, null);
  assert.equal(served.text, expected);
  assert.equal(
    await host.eval('return document.documentElement.outerHTML.length > 0 && location.origin'),
    'velmora://app',
  );
});

test('the UI document draws in Inter in WebKitGTK: latin faces from the start, latin-ext once loaded', async () => {
  await host.open('/index.html');
  const fonts = await host.eval(`
    const inter = () => [...document.fonts].filter((f) => f.family.replace(/["']/g, '') === 'Inter');
    const end = Date.now() + 10000;
    while (inter().length < 8 && Date.now() < end) await new Promise((ok) => setTimeout(ok, 20));
    await document.fonts.ready;
    return {
      statuses: inter().map((f) => f.status),
      latin: document.fonts.check('600 16px Inter', 'Cifra il file'),
      latinExt: document.fonts.check('400 16px Inter', 'Łódź Ţară'),
      body: getComputedStyle(document.body).fontFamily,
    };`);
  assert.deepEqual(fonts.statuses, Array(8).fill('loaded'));
  assert.equal(fonts.latin, true);
  assert.equal(fonts.latinExt, true);
  assert.match(fonts.body, /^"?Inter"?,/);
});

test('addresses that name no file answer with the UI document; files answer with their type', async () => {
  const expected = await readFile(join(BUILD_DIR, 'ui', 'index.html'), 'utf8');
  const answers = await host.eval(`
    const out = {};
    for (const path of ['/', '/nothing/here', '/index', '/vault.vault', '/probe', '/probe.html', '/foreign.html']) {
      const r = await fetch(path);
      out[path] = { type: r.headers.get('Content-Type'), text: await r.text() };
    }
    return out;`);
  for (const path of ['/', '/nothing/here', '/index', '/vault.vault']) {
    assert.equal(answers[path].text, expected, path);
    assert.equal(answers[path].type, 'text/html', path);
  }
  assert.match(answers['/probe'].text, /<title>probe<\/title>/);
  assert.match(answers['/probe.html'].text, /<title>probe<\/title>/);
  assert.match(answers['/foreign.html'].text, /<title>foreign<\/title>/);
});

test('the UI document gets a secure context: Web Crypto, IndexedDB and localStorage work', async () => {
  const result = await host.eval(`
    const key = await crypto.subtle.importKey('raw', new TextEncoder().encode('pw'), 'PBKDF2', false, ['deriveBits']);
    const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: new Uint8Array(16), iterations: 1000 }, key, 256);
    const aes = await crypto.subtle.importKey('raw', new Uint8Array(24), 'AES-GCM', false, ['encrypt']);
    const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, aes, new Uint8Array(5));
    localStorage.setItem('bridge-test', 'kept');
    const db = await new Promise((ok, fail) => {
      const open = indexedDB.open('bridge-test', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('s');
      open.onsuccess = () => ok(open.result);
      open.onerror = () => fail(open.error);
    });
    await new Promise((ok, fail) => {
      const tx = db.transaction('s', 'readwrite');
      tx.objectStore('s').put('value', 'k');
      tx.oncomplete = ok; tx.onerror = () => fail(tx.error);
    });
    const back = await new Promise((ok) => { const g = db.transaction('s').objectStore('s').get('k'); g.onsuccess = () => ok(g.result); });
    db.close();
    return { secure: isSecureContext, bits: bits.byteLength, sealed: sealed.byteLength,
             uuid: typeof crypto.randomUUID(), stored: localStorage.getItem('bridge-test'), back };`);
  assert.deepEqual(result, { secure: true, bits: 32, sealed: 21, uuid: 'string', stored: 'kept', back: 'value' });
});

test("the page scripts exist before the page's own first script", async () => {
  await host.open('/probe.html');
  const probe = await host.eval('return window.__probe');
  assert.deepEqual(probe, {
    internals: 'function',
    core: 'function',
    save: 'function',
    message: 'function',
    writeFile: 'function',
    openUrl: 'function',
    alertReplaced: true,
    confirmReplaced: true,
  });
  // The window bridge of the page's title bar, and the desktop's preferences.
  assert.deepEqual(await host.eval('return Object.keys(window.vaultHost)'), [
    'minimize',
    'toggleMaximize',
    'close',
    'startMove',
    'showMenu',
    'guardClose',
  ]);
  assert.equal(await host.eval('return Object.isFrozen(window.vaultHost)'), true);
  assert.deepEqual(await host.eval('return window.__VELMORA_DESKTOP__'), { language: '', colorScheme: '' });
});

test("greet answers through core.invoke; bad calls are refused with the host's texts", async () => {
  const outcome = await host.eval(`
    const attempt = async (f) => { try { return { value: await f() }; } catch (e) { return { error: e.message }; } };
    const bridge = window.__VELMORA__;
    return {
      greet: await attempt(() => bridge.core.invoke('greet', { name: 'abc' })),
      internal: await attempt(() => window.__VELMORA_INTERNALS__.invoke('greet', { name: 'Zoë' })),
      noName: await attempt(() => bridge.core.invoke('greet', {})),
      unknown: await attempt(() => bridge.core.invoke('foo', {})),
      confirmCall: await attempt(() => bridge.core.invoke('dialog.confirm', { message: 'sure?' })),
      confirmFn: await attempt(() => window.confirm('sure?')),
      version: await attempt(() => bridge.core.invoke('app.version')),
      size: await attempt(() => bridge.core.invoke('window.inner_size')),
      title: await attempt(() => bridge.core.invoke('window.title')),
      noKey: await attempt(async () => {
        const r = await fetch('velmora://app/__ipc/greet', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"name":"x"}' });
        return r.status + ' ' + await r.text();
      }),
    };`);
  assert.match(outcome.greet.value, /^Hello, abc!/);
  assert.match(outcome.internal.value, /^Hello, Zoë!/);
  assert.match(outcome.noName.error, /`name`/);
  assert.match(outcome.noName.error, /`greet`/);
  assert.equal(outcome.unknown.error, 'Command foo not found');
  assert.equal(outcome.confirmCall.error, 'Command dialog.confirm not allowed by ACL');
  assert.equal(outcome.confirmFn.error, 'Command dialog.confirm not allowed by ACL');
  assert.equal(outcome.version.value, '0.1.0');
  assert.deepEqual(outcome.size.value, { width: 800, height: 600 });
  assert.equal(outcome.title.value, 'velmora');
  assert.equal(outcome.noKey.value, '401 call refused: missing or wrong call key');
  assert.deepEqual(await host.request('message-boxes'), []);
});

test('alert returns at once while its non-modal message box is still open', async () => {
  const returned = await host.eval(`alert('Vault saved'); alert(42); return 'returned';`);
  assert.equal(returned, 'returned');
  const boxes = await waitForBoxes(2);
  assert.deepEqual(boxes.map((b) => b.text).sort(), ['42', 'Vault saved']);
  assert.ok(boxes.every((b) => b.modal === false));
  // The page keeps running while the boxes are shown.
  assert.equal(await host.eval('return 1 + 1'), 2);
  await host.request('dismiss-message-boxes');
  assert.deepEqual(await waitForBoxes(0), []);
});

async function waitForBoxes(count) {
  for (;;) {
    const boxes = await host.request('message-boxes');
    if (boxes.length === count) return boxes;
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

test('link clicks: new-window links to web, mail and phone go to the system; others stay with the page', async () => {
  await host.open('/probe.html');
  const before = host.events.length;
  const clicks = await host.eval(`
    const click = (id, init = {}) => document.getElementById(id).dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
    click('blank'); click('plain'); click('plain', { ctrlKey: true }); click('mail'); click('file');
    click('cancelled'); click('inner'); click('blank', { button: 1 }); click('blank', { altKey: true });
    click('blank', { metaKey: true });
    return window.__clicks;`);
  assert.deepEqual(
    clicks.map((c) => [c.id, c.prevented]),
    [
      ['blank', true],
      ['plain', false],
      ['plain', true],
      ['mail', true],
      ['file', false],
      ['cancelled', true],
      ['inner', true],
      ['blank', false],
      ['blank', false],
      ['blank', false],
    ],
  );
  const wanted = [
    'https://example.org/share?v=1',
    'https://example.org/plain',
    'mailto:someone@example.org',
    'tel:+390612345',
  ];
  await host.event((e) => e.event === 'open-url' && e.url === 'tel:+390612345');
  const opened = host.events
    .slice(before)
    .filter((e) => e.event === 'open-url')
    .map((e) => e.url);
  assert.deepEqual(opened, wanted);
  const [first] = await host.request('windows');
  assert.equal(first.uri, 'velmora://app/probe.html');
});

test('the opener refuses addresses outside its scope', async () => {
  const outcome = await host.eval(`
    try { await window.__VELMORA__.opener.openUrl('file:///etc/passwd'); return 'opened'; }
    catch (e) { return e.message; }`);
  assert.equal(outcome, 'Not allowed to open url file:///etc/passwd');
});
