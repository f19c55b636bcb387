// Create and Open in the desktop host's WebKitGTK for a chosen file: the host
// seals it into the .vault chosen in the (scripted) save dialog and opens it
// back into the file chosen there, with the exact bytes; Download .vault
// saves another copy through the host's file write, with the toast and the
// native message box; a dismissed dialog; a failing write that falls back to
// a download into the download folder; a cancelled job and a wrong password
// leave nothing behind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, rm, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { waitFor } from './support/host.mjs';
import { startWithSavedFolder, pageSteps } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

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

const steps = pageSteps(() => host);
const { inPage, click, typeInto } = steps;
const toasts = () =>
  host.eval("return [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent)");

async function pickFile(zoneId, inputId, path) {
  const chooser = await steps.pickFile(zoneId, inputId, path);
  assert.equal(chooser.multiple, false);
}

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

test('Create asks where to put the .vault, the host seals into it, and Download .vault saves a copy', async () => {
  const source = join(user.home, 'bilancio  2026.pdf');
  await writeFile(source, CONTENT);
  await pickFile('dropzone', 'fileInput', source);
  assert.match(
    await host.eval("return document.getElementById('createFileName').textContent"),
    /^bilancio {2}2026\.pdf · 0\.0 KB$/,
  );
  await typeInto('password', 'host-pass-1');
  await typeInto('confirmPassword', 'host-pass-1');
  const sealedAt = join(folder, 'scelto da me.vault');
  const asked = await saveThrough('#createVaultBtn', sealedAt);
  assert.equal(asked.defaultPath, 'bilancio  2026.pdf.vault');
  await inPage("document.getElementById('createStatus').classList.contains('is-success')", 'the create to succeed');
  assert.equal(
    await host.eval("return document.getElementById('createStatus').textContent"),
    'Vault creato con successo.',
  );
  vaultId = new URL(await host.eval("return document.getElementById('shareLinkAside').textContent")).searchParams.get(
    'v',
  );
  assert.match(
    await host.eval("return document.getElementById('shareLinkAside').textContent"),
    /^velmora:\/\/app\/index\.html\?v=[0-9a-f-]{36}$/,
  );
  // The store keeps exactly the document the host wrote.
  sealedText = await host.eval(SEALED_TEXT(vaultId));
  assert.equal(await readFile(sealedAt, 'utf8'), sealedText);
  assert.equal(JSON.parse(sealedText).fileName, 'bilancio  2026.pdf');

  const target = join(folder, 'copia.vault');
  const again = await saveThrough('#downloadVaultBtn', target);
  assert.equal(again.defaultPath, 'bilancio  2026.pdf.vault');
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
  assert.deepEqual((await readdir(folder)).sort(), ['copia.vault', 'scelto da me.vault', 'second.vault']);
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

test('Open asks where to put the recovered file, and the host writes exactly its bytes there', async () => {
  await click('.win-nav__item[data-view="open"]');
  await pickFile('dropzoneOpen', 'vaultInput', join(folder, 'scelto da me.vault'));
  await typeInto('unlockPassword', 'host-pass-1');
  const target = join(folder, 'recuperato.pdf');
  // The status line in sight, as it is below the button in a tall window.
  await host.eval("document.getElementById('openStatus').scrollIntoView({ block: 'center' })");
  const asked = await saveThrough('#openVaultBtn', target);
  assert.equal(asked.defaultPath, 'bilancio  2026.pdf');
  await inPage("document.getElementById('openStatus').classList.contains('is-success')", 'the open to succeed');
  assert.deepEqual(await readFile(target), CONTENT);
  assert.equal(
    await host.eval("return document.getElementById('openStatus').textContent"),
    `Vault aperto correttamente. File recuperato salvato in: ${target}`,
  );
  // The line is in the window, so no toast repeats it over the line.
  assert.equal(
    await host.eval(`const box = document.getElementById('openStatus').getBoundingClientRect();
      return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight;`),
    true,
    'the status line in the window',
  );
  assert.deepEqual(
    (await toasts()).filter((text) => text.includes('File recuperato salvato')),
    [],
  );
  // No download to point at: the preview says only that there is no text to show, in either language.
  const preview = () => host.eval("return document.getElementById('openPreview').textContent");
  assert.equal(await preview(), 'Contenuto binario: nessuna anteprima di testo per questo file.');
  await click('#langSwitch');
  assert.equal(await preview(), 'Binary content: no text preview for this file.');
  await click('#langSwitch');
  assert.equal(await preview(), 'Contenuto binario: nessuna anteprima di testo per questo file.');
  assert.equal(await host.eval("return document.getElementById('downloadOpenBtn').disabled"), true);
  // Nothing else was written beside it.
  assert.deepEqual((await readdir(folder)).sort(), [
    'copia.vault',
    'recuperato.pdf',
    'scelto da me.vault',
    'second.vault',
  ]);
  // the open was counted on the stored twin
  const count = await host.eval(`
    ${VAULT_DB_HELPERS}
    const db = await vaultDb();
    const record = await getVaultRecord(db, ${JSON.stringify(vaultId)});
    db.close();
    return record.openCount;`);
  assert.equal(count, 1);
});

// The password is checked before anything asks where to save: a wrong one
// brings no save dialog and leaves no file anywhere.
test('a wrong password in Open says so before any save dialog and leaves no file', async () => {
  await host.eval("document.getElementById('toastRoot').replaceChildren();");
  await typeInto('unlockPassword', 'not-the-password');
  const before = host.events.length;
  await click('#openVaultBtn');
  await inPage("document.getElementById('openStatus').classList.contains('is-error')", 'the open to fail');
  assert.equal(
    await host.eval("return document.getElementById('openStatus').textContent"),
    'Password errata o file corrotto.',
  );
  assert.equal(
    host.events.slice(before).some((e) => e.event === 'save-dialog'),
    false,
    'no save dialog for a wrong password',
  );
  assert.deepEqual((await readdir(folder)).sort(), [
    'copia.vault',
    'recuperato.pdf',
    'scelto da me.vault',
    'second.vault',
  ]);
});

// A dismissed save dialog keeps the counted open's content on offer:
// Download content saves it later, and the open is not spent twice.
test('a dismissed save dialog keeps the content on offer, counted once; an unticked open of a stored vault counts', async () => {
  const count = () =>
    host.eval(`
      ${VAULT_DB_HELPERS}
      const db = await vaultDb();
      const record = await getVaultRecord(db, ${JSON.stringify(vaultId)});
      db.close();
      return record.openCount;`);
  const counted = await count();
  await typeInto('unlockPassword', 'host-pass-1');
  await saveThrough('#openVaultBtn', null);
  await inPage("!document.getElementById('downloadOpenBtn').disabled", 'the content to be on offer');
  // The status line is told once the dismissed dialog has answered, which
  // may come just after the button is offered.
  const onOffer = 'Vault aperto correttamente. Il contenuto resta disponibile: salvalo con «Scarica contenuto».';
  await inPage(
    `document.getElementById('openStatus').textContent === ${JSON.stringify(onOffer)}`,
    'the content told to be on offer',
  ).catch(async (error) => {
    assert.equal(await host.eval("return document.getElementById('openStatus').textContent"), onOffer, error.message);
  });
  assert.equal(await count(), counted + 1);
  const later = join(folder, 'più tardi.pdf');
  const asked = await saveThrough('#downloadOpenBtn', later);
  assert.equal(asked.defaultPath, 'bilancio  2026.pdf');
  await inPage("document.getElementById('openStatus').classList.contains('is-success')", 'the save to succeed');
  assert.deepEqual(await readFile(later), CONTENT);
  assert.equal(await count(), counted + 1, 'saving later spent no second open');
  assert.equal(await host.eval("return document.getElementById('downloadOpenBtn').disabled"), true);
  await rm(later);

  // With the box unticked the library's record still governs: the open is counted on it.
  await click('#openSaveToFileManager');
  assert.equal(await host.eval("return document.getElementById('openSaveToFileManager').checked"), false);
  const unticked = join(folder, 'senza spunta.pdf');
  await saveThrough('#openVaultBtn', unticked);
  await inPage("document.getElementById('openStatus').classList.contains('is-success')", 'the unticked open');
  assert.deepEqual(await readFile(unticked), CONTENT);
  assert.equal(await count(), counted + 2);
  await click('#openSaveToFileManager');
  await rm(unticked);
});

test("Cancel during the host's seal leaves no .vault, no temporary file and no stored record", async () => {
  await click('.win-nav__item[data-view="create"]');
  // Large enough that the job is still writing when Cancel is pressed.
  const source = join(user.home, 'grande.bin');
  await writeFile(source, '');
  await truncate(source, 1024 * 1024 * 1024);
  await pickFile('dropzone', 'fileInput', source);
  await typeInto('password', 'cancel-pass-1');
  await typeInto('confirmPassword', 'cancel-pass-1');
  const recordsBefore = await host.eval(`${VAULT_DB_HELPERS}
    const db = await vaultDb();
    const ids = (await getVaultRecords(db)).map((r) => r.id);
    db.close();
    return ids;`);
  // Cancel as soon as the job shows its Cancel button.
  await host.eval(`
    const button = document.getElementById('cancelCreateBtn');
    const watch = setInterval(() => {
      if (button.classList.contains('is-hidden')) return;
      clearInterval(watch);
      button.click();
    }, 5);`);
  await saveThrough('#createVaultBtn', join(folder, 'annullato.vault'));
  await inPage("document.getElementById('createStatus').classList.contains('is-error')", 'the create to end');
  assert.equal(
    await host.eval("return document.getElementById('createStatus').textContent"),
    'Operazione annullata: non è stato salvato nulla.',
  );
  assert.deepEqual((await readdir(folder)).sort(), [
    'copia.vault',
    'recuperato.pdf',
    'scelto da me.vault',
    'second.vault',
  ]);
  const recordsAfter = await host.eval(`${VAULT_DB_HELPERS}
    const db = await vaultDb();
    const ids = (await getVaultRecords(db)).map((r) => r.id);
    db.close();
    return ids;`);
  assert.deepEqual(recordsAfter, recordsBefore);
});
