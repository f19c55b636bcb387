// The File manager's copy of a vault the host sealed or opened, in the real
// WebKitGTK: the page stores the members the host answered with, and the
// host copies the .vault into the library's own file, so an export of the
// stored vault is the written .vault byte for byte (with its open count as
// stored), also after a restart; the page keeps answering meanwhile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import { join } from 'node:path';

import { startAppHost, startWithSavedFolder, pageSteps, randomFile } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const MiB = 1024 * 1024;
let user;
let host;
let folder;
before(async () => {
  ({ user, host, folder } = await startWithSavedFolder());
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click, pickFile, typeInto, saveThrough, createThrough } = pageSteps(() => host);

const sha256 = async (path) =>
  createHash('sha256')
    .update(await readFile(path))
    .digest('hex');

const setChecked = (id, checked) => host.eval(`document.getElementById(${JSON.stringify(id)}).checked = ${checked};`);

// A 10 ms timer in the page: start() it, then stop() gives the longest gap
// between its ticks and their count.
const pageTimer = {
  start: () =>
    host.eval(`
      const timer = { last: performance.now(), longest: 0, ticks: 0 };
      timer.id = setInterval(() => {
        const now = performance.now();
        timer.longest = Math.max(timer.longest, now - timer.last);
        timer.last = now;
        timer.ticks += 1;
      }, 10);
      window.__timer = timer;`),
  stop: () =>
    host.eval(`
      clearInterval(window.__timer.id);
      return { longest: window.__timer.longest, ticks: window.__timer.ticks };`),
};

const STORED = (id) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const blobs = await keptAsBlob(db);
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  return {
    asBlob: blobs.includes(${JSON.stringify(id)}),
    libraryFile: libraryFileOf(record) === ${JSON.stringify(id)},
    openCount: record?.openCount ?? null,
  };`;

// Exports the stored vault `id` from the File manager into `path`; its SHA-256.
async function exportFromFileManager(id, path) {
  await click('.win-nav__item[data-view="filemanager"]');
  const button = `#fmGrid .win-fm-card[data-id="${id}"] [data-action="download"]`;
  await inPage(`document.querySelector(${JSON.stringify(button)})`, 'the card');
  await saveThrough(button, path);
  await inPage(
    `document.getElementById('toastRoot').textContent.includes(${JSON.stringify(path)})`,
    'the export saved',
  );
  return sha256(path);
}

test('a native seal kept in the store exports as the written .vault, byte for byte, also after a restart; the page keeps answering', async () => {
  const source = join(user.home, 'grande.bin');
  await randomFile(source, 64 * MiB);
  await click('.win-nav__item[data-view="create"]');
  await pickFile('dropzone', 'fileInput', source);
  await typeInto('password', 'store-pass-1');
  await typeInto('confirmPassword', 'store-pass-1');
  assert.equal(await host.eval("return document.getElementById('saveToFileManager').checked"), true);
  const written = join(folder, 'grande.vault');
  await pageTimer.start();
  const id = await createThrough(written);
  const timer = await pageTimer.stop();
  console.log(
    `64 MiB create with the store: page timer ${timer.ticks} ticks, longest gap ${timer.longest.toFixed(1)} ms`,
  );
  assert.ok(timer.ticks > 0);
  assert.ok(timer.longest < 1000, `the page stalled for ${timer.longest} ms`);
  // Kept: no word of the .vault staying only on disk.
  assert.equal(
    await host.eval("return document.getElementById('createStatus').textContent"),
    'Vault creato con successo.',
  );

  assert.deepEqual(await host.eval(STORED(id)), { asBlob: false, libraryFile: true, openCount: 0 });
  const digest = await sha256(written);
  assert.equal(await exportFromFileManager(id, join(folder, 'esportato.vault')), digest);

  // The store holds its own copy: the .vault on disk may go.
  await rm(written);
  await host.close();
  host = await startAppHost(user);
  assert.deepEqual(await host.eval(STORED(id)), { asBlob: false, libraryFile: true, openCount: 0 });
  assert.equal(await exportFromFileManager(id, join(folder, 'dopo il riavvio.vault')), digest);
});

test('a native open of a vault new to the store keeps it, counted, with the ciphertext the file holds', async () => {
  const source = join(user.home, 'nota.txt');
  await writeFile(source, 'una nota da aprire\n'.repeat(5000));
  await click('.win-nav__item[data-view="create"]');
  await pickFile('dropzone', 'fileInput', source);
  await typeInto('password', 'store-pass-2');
  await typeInto('confirmPassword', 'store-pass-2');
  await setChecked('saveToFileManager', false);
  const written = join(folder, 'nota.vault');
  const id = await createThrough(written);
  await setChecked('saveToFileManager', true);
  assert.deepEqual(
    await host.eval(STORED(id)),
    { asBlob: false, libraryFile: false, openCount: null },
    'not stored by the create',
  );

  await click('.win-nav__item[data-view="open"]');
  await pickFile('dropzoneOpen', 'vaultInput', written);
  await typeInto('unlockPassword', 'store-pass-2');
  assert.equal(await host.eval("return document.getElementById('openSaveToFileManager').checked"), true);
  await saveThrough('#openVaultBtn', join(folder, 'nota aperta.txt'));
  await inPage("document.getElementById('openStatus').classList.contains('is-success')", 'the open to succeed');
  assert.deepEqual(await readFile(join(folder, 'nota aperta.txt')), await readFile(source));

  assert.deepEqual(await host.eval(STORED(id)), { asBlob: false, libraryFile: true, openCount: 1 });
  // The export is the file with the open counted: every other byte the same.
  const exported = join(folder, 'nota esportata.vault');
  await exportFromFileManager(id, exported);
  const text = await readFile(written, 'utf8');
  assert.ok(text.includes('"openCount":0,'));
  assert.equal(await readFile(exported, 'utf8'), text.replace('"openCount":0,', '"openCount":1,'));
});
