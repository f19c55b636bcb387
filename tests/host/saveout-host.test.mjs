// Create and Open in the desktop host's WebKitGTK, saving through the
// (scripted) save dialog and the host's file write: the exact bytes at the
// chosen path, the toast and the native message box; a dismissed dialog;
// a failing write that falls back to a download into the download folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, mkdir, writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

let user;
let host;
let folder;
before(async () => {
  user = await makeUser();
  folder = join(user.root, 'saved');
  await mkdir(folder);
  host = await startAppHost(user);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click } = pageSteps(() => host);
const toasts = () =>
  host.eval("return [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent)");

// Clicks a drop zone and answers the host's file chooser with `path`, as a
// user picking a file does.
async function pickFile(zoneId, inputId, path) {
  const before = host.events.length;
  await click(`#${zoneId}`);
  const chooser = await host.event(
    (e) => host.events.indexOf(e) >= before && e.event === 'file-chooser',
    'the file chooser',
  );
  assert.equal(chooser.multiple, false);
  await host.request('file-chooser-answer', { paths: [path] });
  await inPage(
    `document.getElementById(${JSON.stringify(inputId)}).files[0]?.name === ${JSON.stringify(basename(path))}`,
    `${basename(path)} picked`,
  );
}

const typeInto = (id, text) =>
  host.eval(`
  const field = document.getElementById(${JSON.stringify(id)});
  field.value = ${JSON.stringify(text)};
  field.dispatchEvent(new Event('input', { bubbles: true }));`);

async function messageBoxes() {
  return host.request('message-boxes');
}

// The document as sealed: the stored record without the store's own members.
const SEALED_TEXT = (id) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  const { displayName, savedAt, ...sealed } = record;
  return JSON.stringify(sealed);`;

// Clicks a save button and answers its dialog with `answer`; returns the dialog event.
async function saveThrough(buttonSelector, answer) {
  const before = host.events.length;
  await click(buttonSelector);
  const asked = await host.event(
    (e) => e.event === 'save-dialog' && host.events.indexOf(e) >= before,
    'the save dialog',
  );
  await host.request('save-answer', { path: answer });
  return asked;
}

const CONTENT = Buffer.concat([Buffer.from('contenuto riservato è\n'), Buffer.from([0, 255, 128, 10])]);
let vaultId;
let sealedText;

test('Create, then Download .vault writes exactly the document to the chosen path', async () => {
  const source = join(user.home, 'bilancio  2026.pdf');
  await writeFile(source, CONTENT);
  await pickFile('dropzone', 'fileInput', source);
  assert.match(
    await host.eval("return document.getElementById('createFileName').textContent"),
    /^bilancio {2}2026\.pdf · 0\.0 KB$/,
  );
  await typeInto('password', 'host-pass-1');
  await typeInto('confirmPassword', 'host-pass-1');
  await click('#createVaultBtn');
  await inPage("document.getElementById('createStatus').classList.contains('is-success')", 'the create to succeed');
  vaultId = new URL(await host.eval("return document.getElementById('shareLinkAside').textContent")).searchParams.get(
    'v',
  );
  assert.match(
    await host.eval("return document.getElementById('shareLinkAside').textContent"),
    /^velmora:\/\/app\/index\.html\?v=[0-9a-f-]{36}$/,
  );
  sealedText = await host.eval(SEALED_TEXT(vaultId));

  const target = join(folder, 'scelto da me.vault');
  const asked = await saveThrough('#downloadVaultBtn', target);
  assert.equal(asked.defaultPath, 'bilancio  2026.pdf.vault');
  await waitFor(() => readFile(target, 'utf8').catch(() => null), 'the written file');
  assert.equal(await readFile(target, 'utf8'), sealedText);
  await inPage(
    `document.getElementById('toastRoot').textContent.includes(${JSON.stringify(`File salvato in: ${target}`)})`,
    'the saved toast',
  );
  const boxes = await waitFor(async () => ((await messageBoxes()).length ? messageBoxes() : null), 'the message box');
  assert.deepEqual(
    boxes.map((b) => b.text),
    [`File salvato con successo:\n\n${target}`],
  );
  // the page is not held up by the box
  assert.equal(await host.eval("return document.getElementById('downloadVaultBtn').disabled"), false);
  await host.request('dismiss-message-boxes');
});

test('a dismissed dialog shows nothing and writes nothing', async () => {
  // Earlier toasts expire on their own timers while this test runs; start
  // from none so only what this test causes is compared.
  await host.eval("document.getElementById('toastRoot').replaceChildren();");
  const downloadsBefore = await readdir(user.downloads).catch(() => []);
  await saveThrough('#downloadVaultBtn', null);
  // A second save, answered, shows that the first one has ended without a trace.
  const target = join(folder, 'second.vault');
  await saveThrough('#downloadVaultBtn', target);
  await waitFor(() => readFile(target, 'utf8').catch(() => null), 'the second file');
  await inPage(
    `document.getElementById('toastRoot').textContent.includes(${JSON.stringify(`File salvato in: ${target}`)})`,
  );
  assert.deepEqual(await toasts(), [`File salvato in: ${target}`]);
  const boxes = await waitFor(async () => ((await messageBoxes()).length ? messageBoxes() : null), 'the message box');
  assert.deepEqual(
    boxes.map((b) => b.text),
    [`File salvato con successo:\n\n${target}`],
  );
  await host.request('dismiss-message-boxes');
  assert.deepEqual(await readdir(user.downloads).catch(() => []), downloadsBefore);
  assert.deepEqual((await readdir(folder)).sort(), ['scelto da me.vault', 'second.vault']);
});

test('a failing write falls back to a download with the fallback texts', async () => {
  const unwritable = join(folder, 'no such folder', 'x.vault');
  await saveThrough('#downloadVaultBtn', unwritable);
  const landed = join(user.downloads, 'bilancio  2026.pdf.vault');
  await waitFor(() => readFile(landed, 'utf8').catch(() => null), 'the fallback download');
  assert.equal(await readFile(landed, 'utf8'), sealedText);
  const toast = 'File scaricato: bilancio  2026.pdf.vault. Controlla la cartella Download.';
  await inPage(
    `document.getElementById('toastRoot').textContent.includes(${JSON.stringify(toast)})`,
    'the fallback toast',
  );
  const boxes = await waitFor(async () => ((await messageBoxes()).length ? messageBoxes() : null), 'the message box');
  assert.deepEqual(
    boxes.map((b) => b.text),
    ['File scaricato: bilancio  2026.pdf.vault\n\nControlla la cartella Download.'],
  );
  await host.request('dismiss-message-boxes');
});

test('Open, then Download content writes the recovered bytes', async () => {
  await click('.win-nav__item[data-view="open"]');
  await pickFile('dropzoneOpen', 'vaultInput', join(folder, 'scelto da me.vault'));
  await typeInto('unlockPassword', 'host-pass-1');
  await click('#openVaultBtn');
  await inPage("document.getElementById('openStatus').classList.contains('is-success')", 'the open to succeed');
  assert.equal(
    await host.eval("return document.getElementById('openPreview').textContent"),
    'Contenuto binario. Scarica il file recuperato.',
  );
  const target = join(folder, 'recuperato.pdf');
  const asked = await saveThrough('#downloadOpenBtn', target);
  assert.equal(asked.defaultPath, 'bilancio  2026.pdf');
  await waitFor(() => readFile(target).catch(() => null), 'the recovered file');
  assert.deepEqual(await readFile(target), CONTENT);
  const boxes = await waitFor(async () => ((await messageBoxes()).length ? messageBoxes() : null), 'the message box');
  assert.deepEqual(
    boxes.map((b) => b.text),
    [`File salvato con successo:\n\n${target}`],
  );
  await host.request('dismiss-message-boxes');
  // the open was counted on the stored twin
  const count = await host.eval(`
    ${VAULT_DB_HELPERS}
    const db = await vaultDb();
    const record = await getVaultRecord(db, ${JSON.stringify(vaultId)});
    db.close();
    return record.openCount;`);
  assert.equal(count, 1);
});
