// Open view: the messages of every way an open can fail, the counting of
// opens against the file or its stored twin, and Download content.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setupApp, tempDir } from '../support/browser.mjs';
import { referenceSeal } from '../../engine/fixtures/reference-vault.js';
import {
  sealVault,
  seedRecords,
  storedRecords,
  storedRecord,
  activityMessages,
  toastTexts,
  setEnglish,
} from './fm-support.mjs';
import { ready, openVaultFile, showView, isDisabled, statusBarText, statusLine, pressOpen } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function openView({ english = true } = {}) {
  const opened = await app.newPage();
  await ready(opened.page);
  if (english) await setEnglish(opened.page);
  await showView(opened.page, 'open');
  return opened;
}

test('validation texts go to the status line only, in order', async () => {
  const { page, context } = await openView({ english: false });
  const cases = [
    [false, 'pw', 'Seleziona prima un file vault.'],
    [false, '', 'Seleziona prima un file vault.'],
    [true, '', 'Inserisci la password.'],
  ];
  for (const [withFile, password, text] of cases) {
    await page.setInputFiles(
      '#vaultInput',
      withFile ? { name: 'a.vault', mimeType: 'application/json', buffer: Buffer.from('{}') } : [],
    );
    await page.fill('#unlockPassword', password);
    await page.click('#openVaultBtn');
    assert.deepEqual(await statusLine(page, 'openStatus'), { text, look: 'error' });
  }
  assert.deepEqual(await toastTexts(page), []);
  assert.equal(await statusBarText(page), 'Pronto');
  assert.equal(await page.$eval('#openProgress', (el) => el.classList.contains('is-hidden')), true);
  await context.close();
});

test('every failure shows its message in the status line, once (no toast over it); nothing is stored', async () => {
  const good = await sealVault({ password: 'right-pass' });
  const nonJson = 'this is not json';
  const cases = [
    ['wrong password', { doc: good, password: 'wrong-pass' }, 'Wrong password or corrupted file.'],
    [
      'expired',
      { doc: await sealVault({ expiresAt: '2020-01-01T00:00:00.000Z' }), password: 'secret-pass' },
      'This vault has expired.',
    ],
    [
      'exhausted',
      { doc: await sealVault({ maxOpens: 2, openCount: 2 }), password: 'secret-pass' },
      'This vault has reached the maximum number of opens.',
    ],
    [
      'expired and exhausted',
      {
        doc: await sealVault({ expiresAt: '2020-01-01T00:00:00.000Z', maxOpens: 1, openCount: 1 }),
        password: 'secret-pass',
      },
      'This vault has expired.',
    ],
    [
      'another format',
      { doc: { ...good, format: 'other-app' }, password: 'right-pass' },
      'This file is not a supported vault.',
    ],
    [
      'damaged ciphertext',
      {
        doc: { ...good, ciphertext: good.ciphertext.replace(/^./, (c) => (c === 'A' ? 'B' : 'A')) },
        password: 'right-pass',
      },
      'Wrong password or corrupted file.',
    ],
  ];
  const { page, context } = await openView();
  for (const [name, file, message] of cases) {
    const line = await openVaultFile(page, file);
    assert.deepEqual(line, { text: message, look: 'error' }, name);
    assert.deepEqual(await toastTexts(page), [], name);
    if (name === 'wrong password') assert.equal(await statusBarText(page), 'Error');
    // a later failure may find the bar already back to ready by an earlier one's timer
    assert.equal(
      await page.$eval('#statusDot', (el) => el.classList.contains('is-error')),
      (await statusBarText(page)) === 'Error',
      name,
    );
    assert.equal(await isDisabled(page, 'downloadOpenBtn'), true, name);
  }
  // not JSON: the JSON reader's own message, as the platform words it
  const jsonMessage = await page.evaluate((text) => {
    try {
      JSON.parse(text);
    } catch (e) {
      return e.message;
    }
  }, nonJson);
  assert.deepEqual(await openVaultFile(page, { text: nonJson, password: 'x' }), { text: jsonMessage, look: 'error' });
  assert.deepEqual(await toastTexts(page), []);
  // JSON without a usable id, or not an object: the store's or the platform's own message
  for (const text of ['{"format":"velmora-web","ciphertext":"AAAA"}', 'null', '[1,2]', '42']) {
    const line = await openVaultFile(page, { text, password: 'x' });
    assert.equal(line.look, 'error', text);
    assert.ok(line.text.length > 0, text);
    assert.deepEqual(await toastTexts(page), [], text);
  }
  assert.deepEqual(await storedRecords(page), []);
  assert.deepEqual(await activityMessages(page), []);
  assert.equal(await page.$eval('#fmCount', (el) => el.textContent), '0');
  await context.close();
});

test('a success counts the open, stores the vault under its file name and reports it', async () => {
  const doc = await sealVault({ fileName: 'diario.txt', content: 'caro diario', maxOpens: 3 });
  const { page, context } = await openView();
  const line = await openVaultFile(page, { doc, password: 'secret-pass' });
  assert.deepEqual(line, { text: 'Vault opened successfully.', look: 'success' });
  // Said once, in the status line the user sees.
  assert.deepEqual(await toastTexts(page), []);
  assert.equal(await statusBarText(page), 'Completed');
  assert.deepEqual(await activityMessages(page), ['Opened vault diario.txt']);
  const record = await storedRecord(page, doc.id);
  assert.equal(record.openCount, 1);
  assert.equal(record.displayName, 'diario.txt');
  assert.match(record.lastOpenedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.match(record.savedAt, /Z$/);
  assert.equal(record.ciphertext, doc.ciphertext);
  await page.waitForFunction(() => document.getElementById('fmCount').textContent === '1');
  assert.equal(await isDisabled(page, 'downloadOpenBtn'), false);
  await context.close();
});

test('a one-open vault opens once from its file when the box is ticked; the stored twin then refuses', async () => {
  const doc = await sealVault({ maxOpens: 1 });
  const { page, context } = await openView();
  assert.equal((await openVaultFile(page, { doc, password: 'secret-pass' })).look, 'success');
  assert.equal((await storedRecord(page, doc.id)).openCount, 1);
  const second = await pressOpen(page);
  assert.deepEqual(second, { text: 'This vault has reached the maximum number of opens.', look: 'error' });
  assert.equal((await storedRecord(page, doc.id)).openCount, 1);
  await context.close();
});

test('with the box unticked and no stored twin every open succeeds and nothing is stored', async () => {
  const doc = await sealVault({ maxOpens: 1 });
  const { page, context } = await openView();
  await page.uncheck('#openSaveToFileManager');
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    const line = attempt === 1 ? await openVaultFile(page, { doc, password: 'secret-pass' }) : await pressOpen(page);
    assert.equal(line.look, 'success', `attempt ${attempt}`);
    // Nothing can count such an open, and the user is told so.
    assert.equal(
      line.text,
      'Vault opened successfully. This vault is not in the library: the open was not counted.',
      `attempt ${attempt}`,
    );
  }
  assert.deepEqual(await storedRecords(page), []);
  assert.equal(await page.$eval('#fmCount', (el) => el.textContent), '0');
  await context.close();
});

test('a stored twin is the working vault: its count, its rules and its content', async () => {
  const fileDoc = await sealVault({ content: 'from the file', fileName: 'shared.txt', maxOpens: 0 });
  // The store holds the same id with other content, a limit and a rename.
  const twin = await sealVault({ content: 'from the store', fileName: 'stored.txt', maxOpens: 3, openCount: 1 });
  const storedTwin = { ...twin, id: fileDoc.id, displayName: 'Renamed by me', savedAt: '2026-01-01T00:00:00.000Z' };
  const cases = [
    // box ticked: the stored record is updated, its display name and saving time stay
    [true, 2],
    // box unticked: the library's record governs, so the open is counted on it all the same
    [false, 2],
  ];
  for (const [ticked, expectedCount] of cases) {
    const { page, context } = await openView();
    await seedRecords(page, [storedTwin]);
    if (!ticked) await page.uncheck('#openSaveToFileManager');
    const line = await openVaultFile(page, { doc: fileDoc, password: 'secret-pass' });
    assert.equal(line.look, 'success');
    assert.equal(await page.$eval('#openPreview', (el) => el.textContent), 'from the store');
    const record = await storedRecord(page, fileDoc.id);
    assert.equal(record.openCount, expectedCount, `ticked ${ticked}`);
    assert.equal(record.displayName, 'Renamed by me');
    assert.equal(record.savedAt, '2026-01-01T00:00:00.000Z');
    assert.equal(record.fileName, 'stored.txt');
    // the recovered file is offered under the name in the opened file
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadOpenBtn')]);
    assert.equal(download.suggestedFilename(), 'shared.txt');
    assert.equal(await readFile(await download.path(), 'utf8'), 'from the store');
    await context.close();
  }
});

test('an exhausted stored twin refuses the open whether the box is ticked or not', async () => {
  const fileDoc = await sealVault({ maxOpens: 5, openCount: 0 });
  for (const ticked of [true, false]) {
    const { page, context } = await openView();
    await seedRecords(page, [
      { ...fileDoc, maxOpens: 2, openCount: 2, displayName: 'x', savedAt: '2026-01-01T00:00:00.000Z' },
    ]);
    if (!ticked) await page.uncheck('#openSaveToFileManager');
    const line = await openVaultFile(page, { doc: fileDoc, password: 'secret-pass' });
    assert.deepEqual(line, { text: 'This vault has reached the maximum number of opens.', look: 'error' });
    assert.equal((await storedRecord(page, fileDoc.id)).openCount, 2);
    await context.close();
  }
});

test('a document without a usable media type opens as binary content: counted once, no text shown, Download offered', async () => {
  for (const mimeType of [undefined, 12345]) {
    const doc = await sealVault({ fileName: 'untyped.bin', content: 'plain words' });
    if (mimeType === undefined) delete doc.mimeType;
    else doc.mimeType = mimeType;
    const { page, context } = await openView();
    const line = await openVaultFile(page, { doc, password: 'secret-pass' });
    assert.equal(line.look, 'success', String(mimeType));
    assert.equal((await storedRecord(page, doc.id)).openCount, 1);
    assert.equal(await isDisabled(page, 'downloadOpenBtn'), false);
    const preview = await page.$eval('#openPreview', (el) => el.textContent);
    assert.match(preview, /Binary content|Contenuto binario/);
    assert.doesNotMatch(preview, /plain words/);
    await context.close();
  }
});

test('a failed attempt after a success keeps the preview and disables Download content', async () => {
  const doc = await sealVault({ content: 'first content' });
  const { page, context } = await openView();
  await openVaultFile(page, { doc, password: 'secret-pass' });
  await page.fill('#unlockPassword', 'wrong-pass');
  assert.equal((await pressOpen(page)).look, 'error');
  assert.equal(await page.$eval('#openPreview', (el) => el.textContent), 'first content');
  assert.equal(await isDisabled(page, 'downloadOpenBtn'), true);
  // the language pass returns the status line to ready, the preview stays
  await page.click('#langSwitch');
  assert.deepEqual(await statusLine(page, 'openStatus'), { text: 'Pronto ad aprire un vault.', look: 'neutral' });
  assert.equal(await page.$eval('#openPreview', (el) => el.textContent), 'first content');
  await context.close();
});

test("Download content saves the recovered bytes under the vault's file name, with the fallback texts", async () => {
  const bytes = Buffer.from([0, 1, 2, 250, 255, 10, 13]);
  const vault = referenceSeal(bytes, 'secret-pass', {
    fileName: 'dati  grezzi.bin',
    mimeType: 'application/octet-stream',
  });
  const { page, context } = await openView();
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  assert.equal((await openVaultFile(page, { doc: vault, password: 'secret-pass' })).look, 'success');
  assert.equal(
    await page.$eval('#openPreview', (el) => el.textContent),
    'Binary content. Download the recovered file.',
  );
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadOpenBtn')]);
  assert.equal(download.suggestedFilename(), 'dati  grezzi.bin');
  assert.deepEqual(await readFile(await download.path()), bytes);
  await page.waitForFunction(() => document.getElementById('toastRoot').textContent.includes('File scaricato'));
  assert.deepEqual((await toastTexts(page)).at(-1), {
    text: 'File scaricato: dati  grezzi.bin. Controlla la cartella Download.',
    type: 'success',
  });
  assert.deepEqual(dialogs, ['File scaricato: dati  grezzi.bin\n\nControlla la cartella Download.']);
  await context.close();
});

test('a .vault beyond the memory of the page is refused with the translated message', async () => {
  // A sparse file of 64 GiB: no size cap stands before the read any more.
  const dir = await tempDir();
  const path = join(dir.dir, 'huge.vault');
  await writeFile(path, '');
  await truncate(path, 64 * 2 ** 30);
  const { page, context } = await openView();
  await page.setInputFiles('#vaultInput', path);
  await page.fill('#unlockPassword', 'x');
  const message = 'The file is too large for the memory available to this window.';
  assert.deepEqual(await pressOpen(page), { text: message, look: 'error' });
  assert.deepEqual(await toastTexts(page), []);
  await context.close();
  await dir.remove();
});
