// The File manager inside the desktop host's WebKitGTK: an unlock saving
// through the (scripted) save dialog, and an import by a drop.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { sealVault, fakeRecord } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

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

const SEED = (records) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  await putVaultRecords(db, ${JSON.stringify(records)});
  db.close();`;

const READ = (id) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  return record;`;

const { inPage, click, toastShown } = pageSteps(() => host);

test('an unlock from a card saves the recovered file through the save dialog', async () => {
  const doc = await sealVault({
    password: 'host-pass-1',
    content: 'recovered in the host',
    fileName: 'plan.txt',
    maxOpens: 2,
  });
  await host.eval(SEED([{ ...doc, displayName: 'Plan (host)', savedAt: new Date().toISOString() }]));
  await click('.win-nav__item[data-view="filemanager"]');
  await inPage(`document.querySelector('#fmGrid [data-id="${doc.id}"]')`);
  const before = host.events.length;
  await click(`#fmGrid [data-id="${doc.id}"] [data-action="open"]`);
  await inPage("document.getElementById('modalPasswordInput')");
  await host.eval(
    "document.getElementById('modalPasswordInput').value = 'host-pass-1'; document.getElementById('modalConfirmBtn').click();",
  );
  const dialog = await host.event(
    (e) => host.events.indexOf(e) >= before && e.event === 'save-dialog',
    'the save dialog',
  );
  assert.equal(dialog.defaultPath, 'plan.txt');
  // Counted and stored before the dialog was answered.
  assert.equal((await host.eval(READ(doc.id))).openCount, 1);
  const target = join(user.home, 'chosen plan.txt');
  await host.request('save-answer', { path: target });
  await waitFor(() => readFile(target, 'utf8').catch(() => null), 'the saved file');
  assert.equal(await readFile(target, 'utf8'), 'recovered in the host');
  await toastShown('Vault opened successfully.');
  await toastShown(`File saved to: ${target}`);
  const boxes = await waitFor(async () => {
    const list = await host.request('message-boxes');
    return list.length ? list : null;
  }, 'the message box');
  assert.equal(boxes.at(-1).text, `File saved successfully:\n\n${target}`);
  await host.request('dismiss-message-boxes');
  await inPage(
    `[...document.querySelectorAll('[data-id="${doc.id}"] .win-fm-badge')].some((b) => b.textContent === '1 open left')`,
  );
});

test('vault files dropped on the window are imported, the other file ignored', async () => {
  const { displayName, savedAt, ...first } = fakeRecord('host-drop-1', { fileName: 'first.txt' });
  const second = { ...first, id: 'host-drop-2', fileName: 'second.txt' };
  await click('.win-nav__item[data-view="create"]');
  await host.eval(`
    const drop = (target, files) => {
      const data = new DataTransfer();
      for (const [name, text] of files) data.items.add(new File([text], name));
      for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
    };
    drop(document.querySelector('.win-view[data-view="create"] .win-page-title'), [
      ['first.VAULT', ${JSON.stringify(JSON.stringify(first))}],
      ['notes.txt', 'not a vault'],
      ['second.vault', ${JSON.stringify(JSON.stringify(second))}],
    ]);`);
  await toastShown('2 vaults imported into the file manager.');
  assert.equal((await host.eval(READ('host-drop-2'))).displayName, 'second.txt');
  assert.equal(await host.eval("return document.querySelector('.win-view.is-active').dataset.view"), 'create');
  assert.equal(await host.eval("return document.getElementById('dragOverlay').classList.contains('is-active')"), false);
});

test('vault files chosen in the import picker are imported', async () => {
  const { displayName, savedAt, ...doc } = fakeRecord('host-pick-1', { fileName: 'picked.txt' });
  const rejected = join(user.home, 'broken.vault');
  const picked = join(user.home, 'picked.vault');
  await writeFile(picked, JSON.stringify(doc));
  await writeFile(rejected, '{"format":"velmora-web"}');
  await click('.win-nav__item[data-view="filemanager"]');
  const before = host.events.length;
  await click('#fmImportBtn');
  const chooser = await host.event(
    (e) => host.events.indexOf(e) >= before && e.event === 'file-chooser',
    'the import picker',
  );
  assert.equal(chooser.multiple, true);
  await host.request('file-chooser-answer', { paths: [picked, rejected] });
  await toastShown('1 vault imported into the file manager.');
  await toastShown('One or more files are not valid vaults.');
  assert.equal((await host.eval(READ('host-pick-1'))).displayName, 'picked.txt');
  assert.equal(await host.eval(READ('broken')), null);
  // The input is emptied, so the same file can be chosen again.
  assert.equal(await host.eval("return document.getElementById('fmImportInput').value"), '');
});
