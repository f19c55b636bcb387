// The GTK 4 + WebKitGTK 6.0 backend, kept ready for a GTK with
// GtkAtSpiSocket (4.14): its window shows the page, the page reaches the host
// through the bridge, and a file dragged onto the window reaches the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor, BUILD_DIR } from './support/host.mjs';
import { windowOfProcess } from './support/desktop.mjs';
import { startWindowManager, dropFrom } from './support/drag.mjs';

const GTK4_HOST = join(BUILD_DIR, 'velmora-test-host-gtk4');

let wm;
let user;
let host;

before(async () => {
  wm = await startWindowManager();
  user = await makeUser();
  host = await startTestHost(user, { binary: GTK4_HOST });
});

after(async () => {
  await host?.close();
  wm?.stop();
  await user?.remove();
});

test('the GTK 4 window shows the page at 800 x 600', async () => {
  const [w] = await host.request('windows');
  assert.equal(w.toolkit, 'gtk4');
  assert.equal(w.title, 'velmora');
  assert.deepEqual([w.width, w.height], [800, 600]);
  assert.match(w.uri, /^velmora:\/\/app\/index\.html/);
  assert.equal(await host.eval('return document.readyState'), 'complete');
});

test('a bridge call answers, and a call without the key is refused', async () => {
  const outcome = await host.eval(`
    const greet = await window.__VELMORA__.core.invoke('greet', { name: 'abc' });
    const bare = await fetch('velmora://app/__ipc/greet', { method: 'POST', body: '{"name":"abc"}' });
    return { greet, bare: bare.status };`);
  assert.match(outcome.greet, /abc/);
  assert.equal(outcome.bare, 401);
});

test('a file dropped on the window reaches the page as the Create view file', async () => {
  const note = join(user.root, 'dropped.txt');
  await writeFile(note, 'from the desktop\n');
  const windowId = await windowOfProcess(host.proc.child.pid);
  await dropFrom(host, windowId, [note], { selector: '.win-view.is-active' });
  const chosen = await waitFor(
    () =>
      host.eval(`
        const file = document.getElementById('fileInput').files[0];
        return file ? { name: file.name, text: await file.text() } : null;`),
    'the dropped file in the Create view',
  );
  assert.deepEqual(chosen, { name: 'dropped.txt', text: 'from the desktop\n' });
});
