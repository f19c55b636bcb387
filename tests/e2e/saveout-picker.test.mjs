// Saving out of a plain browser through the save picker (a stand-in over the
// origin private file system, see save-picker-support.mjs): small content
// keeps the download and never shows the picker; large content is written
// into the picked file, a dismissed picker is a quiet cancel, and a write
// that fails is reported as not saved, never as saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { setupApp, tempDir } from '../support/browser.mjs';
import { referenceOpen } from '../../engine/fixtures/reference-vault.js';
import { toastTexts } from './fm-support.mjs';
import { createVault, fillPasswords, pressCreate, ready, textFile } from './create-support.mjs';
import { PICKER_STAND_IN, pickedFileToDisk, pickedSize, pickerCalls, setPickerMode } from './save-picker-support.mjs';

// Its .vault is just above the size from which the picker is used (32 MiB).
const LARGE_SIZE = 25 << 20;
const PASSWORD = 'picker-secret';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const messageCount = (page) => page.evaluate(() => window.__messages.length);
const lastMessage = (page) => page.evaluate(() => window.__messages.at(-1).text);
const clearToasts = (page) => page.evaluate(() => document.getElementById('toastRoot').replaceChildren());

test('without a host, a small file still downloads and the picker is never shown', async () => {
  const { page, context } = await app.newPage({ init: PICKER_STAND_IN });
  try {
    await ready(page);
    await createVault(page, { file: textFile('nota.txt', 'poche parole') });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
    await page.waitForFunction(() => window.__messages.length === 1);
    assert.equal(download.suggestedFilename(), 'nota.txt.vault');
    const doc = JSON.parse(await readFile(await download.path(), 'utf8'));
    assert.equal(Buffer.from(referenceOpen(doc, 'secret-pass')).toString(), 'poche parole');
    assert.equal(await lastMessage(page), 'File scaricato: nota.txt.vault\n\nControlla la cartella Download.');
    assert.deepEqual(await pickerCalls(page), []);
  } finally {
    await context.close();
  }
});

test('large content without a host: dismissed quietly, a failed write not saved, then the picked file holds the vault', async () => {
  const { page, context } = await app.newPage({ init: PICKER_STAND_IN });
  const { dir, remove } = await tempDir();
  try {
    await ready(page);
    const downloads = [];
    page.on('download', (d) => downloads.push(d));
    const plain = randomBytes(LARGE_SIZE);
    await writeFile(`${dir}/misure.bin`, plain);
    await page.uncheck('#saveToFileManager');
    await page.setInputFiles('#fileInput', `${dir}/misure.bin`);
    await fillPasswords(page, PASSWORD);
    assert.equal((await pressCreate(page)).look, 'success');
    await clearToasts(page);

    // Dismissed: no text at all. The failing save that follows shows when
    // the dismissed one has ended: its message is the first.
    await setPickerMode(page, 'dismiss');
    await page.click('#downloadVaultBtn');
    await page.waitForFunction(() => window.__picker.calls.length === 1);
    await setPickerMode(page, 'fail-write');
    await page.click('#downloadVaultBtn');
    await page.waitForFunction(() => window.__messages.length === 1);
    const reason = 'La scrittura del file non è riuscita (The disk is full.).';
    assert.equal(await lastMessage(page), `File non salvato: misure.bin.vault\n\n${reason}`);
    assert.deepEqual(await toastTexts(page), [
      { text: `File non salvato: misure.bin.vault. ${reason}`, type: 'error' },
    ]);
    assert.equal(await pickedSize(page, 'misure.bin.vault'), 0, 'the failed write left nothing in the file');

    await setPickerMode(page, 'write');
    await page.click('#downloadVaultBtn');
    await page.waitForFunction(() => window.__messages.length === 2);
    assert.equal(await lastMessage(page), 'File salvato con successo:\n\nmisure.bin.vault');
    assert.deepEqual((await toastTexts(page)).at(-1), { text: 'File salvato: misure.bin.vault', type: 'success' });
    const calls = await pickerCalls(page);
    assert.equal(calls.length, 3);
    for (const call of calls)
      assert.deepEqual(call.options, { suggestedName: 'misure.bin.vault', startIn: 'downloads' });
    const size = await pickedFileToDisk(page, 'misure.bin.vault', `${dir}/saved.vault`);
    assert.ok(size >= 32 << 20, `the .vault is above the picker's bound: ${size} bytes`);
    const doc = JSON.parse(await readFile(`${dir}/saved.vault`, 'utf8'));
    assert.ok(Buffer.from(referenceOpen(doc, PASSWORD)).equals(plain), 'the saved vault opens to the chosen file');
    assert.equal(downloads.length, 0, 'large content never goes to the download');
    assert.equal(await messageCount(page), 2);
  } finally {
    await context.close();
    await remove();
  }
});
