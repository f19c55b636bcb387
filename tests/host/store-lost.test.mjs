// The vault store after WebKit's network process dies: WebKitGTK refuses the
// page every IndexedDB open until a reload, so the page says so, offers the
// reload, and after it lists the stored vaults and imports again. Nothing
// stored is lost and no import is called invalid.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { fakeRecord } from '../e2e/fm-support.mjs';

let user;
let host;
before(async () => {
  user = await makeUser();
  host = await startAppHost(user, { english: true });
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click, toastShown } = pageSteps(() => host);

// The host's children whose command name marks them as WebKit network processes.
async function networkProcesses() {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const match = /^\d+ \((.*)\) \S+ (\d+)/.exec(stat);
    if (match && match[1].startsWith('WebKitNetwork') && Number(match[2]) === host.proc.child.pid)
      found.push(Number(entry));
  }
  return found;
}

// Whether WebKit has written `key` of the page's local storage to disk yet
// (it commits local storage a moment after the page sets it).
async function localStorageOnDisk(key) {
  const found = await readdir(user.data, { recursive: true });
  // WebKitGTK 6.0 keeps it per origin under storage/, 4.1 in localstorage/.
  const files = /(LocalStorage\/localstorage\.sqlite3|localstorage\/velmora_app_0\.localstorage)(-wal)?$/;
  for (const name of found.filter((n) => files.test(n))) {
    if ((await readFile(join(user.data, name)).catch(() => Buffer.alloc(0))).includes(key)) return true;
  }
  return false;
}

test('after the network process dies, the page offers a reload, then lists and imports again', async () => {
  const { displayName, savedAt, ...first } = fakeRecord('before-crash', { fileName: 'before.txt' });
  const picked = join(user.home, 'before.vault');
  await writeFile(picked, JSON.stringify(first));
  await click('.win-nav__item[data-view="filemanager"]');
  const import1 = host.events.length;
  await click('#fmImportBtn');
  await host.event((e) => host.events.indexOf(e) >= import1 && e.event === 'file-chooser', 'the import picker');
  await host.request('file-chooser-answer', { paths: [picked] });
  await inPage('document.querySelector(\'#fmGrid [data-id="before-crash"]\')', 'the first card');

  // What the network process had not yet written is lost with it: the
  // page's language must be on disk first, or the reloaded page is Italian.
  await waitFor(() => localStorageOnDisk('vault-lang'), 'the language preference on disk');
  const [network] = await waitFor(async () => {
    const list = await networkProcesses();
    return list.length ? list : null;
  }, 'the network process');
  process.kill(network, 'SIGKILL');
  await waitFor(async () => !(await networkProcesses()).includes(network), 'the network process to end');

  const { displayName: _n, savedAt: _s, ...second } = fakeRecord('after-crash', { fileName: 'after.txt' });
  const later = join(user.home, 'after.vault');
  await writeFile(later, JSON.stringify(second));
  const importAfter = async (what) => {
    const at = host.events.length;
    await click('#fmImportBtn');
    await host.event((e) => host.events.indexOf(e) >= at && e.event === 'file-chooser', what);
    await host.request('file-chooser-answer', { paths: [later] });
  };
  await host.eval("document.getElementById('toastRoot').replaceChildren();");
  await importAfter('the import picker after the crash');
  await inPage('document.querySelector(\'#toastRoot [data-action="reload"]\')', 'the reload offer');
  assert.deepEqual(
    await host.eval("return [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent)"),
    ['The vault library stopped responding. Reload the window to use it again.Reload×'],
    'the import is not called invalid',
  );

  await host.eval('window.beforeReload = true;');
  await click('#toastRoot [data-action="reload"]');
  await inPage("!window.beforeReload && document.body.dataset.ready === 'true'", 'the reloaded page');
  await click('.win-nav__item[data-view="filemanager"]');
  await inPage('document.querySelector(\'#fmGrid [data-id="before-crash"]\')', 'the stored card after the reload');
  await importAfter('the import picker after the reload');
  await toastShown('1 vault imported into the file manager.');
  await inPage(
    'document.querySelector(\'#fmGrid [data-id="after-crash"]\') && document.querySelector(\'#fmGrid [data-id="before-crash"]\')',
    'both cards',
  );
  assert.equal(await host.eval("return document.getElementById('fmCount').textContent"), '2');
  assert.equal(await host.eval("return [...document.querySelectorAll('#toastRoot .win-toast.is-error')].length"), 0);
});
