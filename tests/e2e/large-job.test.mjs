// A 256 MiB seal and open in Chromium: the bulk work runs in a worker, so a
// page timer keeps firing; the bar moves with real bytes; the .vault is
// written and read in pieces (no string of the whole file); both large files
// are saved through the save picker and arrive whole; a Cancel leaves no
// download and no stored record.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { setupApp, tempDir } from '../support/browser.mjs';
import { referenceOpen } from '../../engine/fixtures/reference-vault.js';
import { storedRecords, toastTexts } from './fm-support.mjs';
import { fillPasswords, pressCreate, pressOpen, ready, showView } from './create-support.mjs';
import { PICKER_STAND_IN, pickedFileToDisk, pickedSize, pickerCalls } from './save-picker-support.mjs';

const SIZE = 256 << 20;
const PASSWORD = 'large-secret';
// Generous, so a loaded machine does not fail it; on the page's own thread
// a job of this size stalls for seconds.
const MAX_GAP_MS = 1000;
// On a loaded two-core machine a 256 MiB job takes minutes.
const JOB_TIMEOUT_MS = 15 * 60 * 1000;

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// `size` bytes of a repeating pattern.
function patternBytes(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < 4096; i++) bytes[i] = (i * 31) & 0xff;
  for (let filled = 4096; filled < size; filled *= 2) bytes.copyWithin(filled, 0, Math.min(filled, size - filled));
  return bytes;
}

// A file of `size` bytes made in the page's memory, chosen in the Create view.
async function chooseLargeFile(page, size) {
  await page.evaluate((size) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < 4096; i++) bytes[i] = (i * 31) & 0xff;
    for (let filled = 4096; filled < size; filled *= 2) bytes.copyWithin(filled, 0, Math.min(filled, size - filled));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'large.bin', { type: 'application/octet-stream' }));
    const input = document.getElementById('fileInput');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, size);
}

// Records the longest gap between 10 ms timer ticks and every width the
// progress bar takes, until stopWatching().
function startWatching(page, barId) {
  return page.evaluate((barId) => {
    const watch = { maxGap: 0, widths: [] };
    let last = performance.now();
    watch.timer = setInterval(() => {
      const now = performance.now();
      watch.maxGap = Math.max(watch.maxGap, now - last);
      last = now;
    }, 10);
    const bar = document.getElementById(barId);
    watch.observer = new MutationObserver(() => watch.widths.push(parseFloat(bar.style.width)));
    watch.observer.observe(bar, { attributes: true, attributeFilter: ['style'] });
    window.__watch = watch;
  }, barId);
}

// Presses a save button and waits for the picker's write to be reported;
// returns how long the save took from the picker shown to the message box,
// and the longest timer gap meanwhile.
async function saveThroughPicker(page, buttonId) {
  const before = await page.evaluate(() => window.__messages.length);
  await startWatching(page, 'createProgressBar');
  await page.click(`#${buttonId}`);
  await page.waitForFunction((before) => window.__messages.length > before, before);
  const { maxGap } = await stopWatching(page);
  const [call] = (await pickerCalls(page)).slice(-1);
  const message = await page.evaluate(() => window.__messages.at(-1));
  return { maxGap, ms: message.at - call.at, message: message.text, options: call.options };
}

const stopWatching = (page) =>
  page.evaluate(() => {
    const { timer, observer, maxGap, widths } = window.__watch;
    clearInterval(timer);
    observer.disconnect();
    return { maxGap, widths };
  });

// A 256 MiB File made in the page's memory and its 341 MiB .vault are more
// Blob bytes than this Chromium keeps (see docs/platform-notes.md): the .vault's later
// parts cannot be read, and a download of it never arrives. The page must
// then say the file was not saved; should a Chromium keep it, the saved
// file must be the whole vault. First in the file: after another large job
// in this browser, this Chromium kept the same Blobs.
test(
  'a .vault beyond what Chromium keeps of Blobs is reported as not saved, never as saved',
  { timeout: JOB_TIMEOUT_MS },
  async () => {
    const { page, context } = await app.newPage({ init: PICKER_STAND_IN });
    page.setDefaultTimeout(JOB_TIMEOUT_MS);
    const { dir, remove } = await tempDir();
    try {
      await ready(page);
      await page.uncheck('#saveToFileManager');
      await chooseLargeFile(page, SIZE);
      await fillPasswords(page, PASSWORD);
      assert.equal((await pressCreate(page)).look, 'success');
      await page.evaluate(() => document.getElementById('toastRoot').replaceChildren());
      await page.click('#downloadVaultBtn');
      await page.waitForFunction(() => window.__messages.length === 1);
      const message = await page.evaluate(() => window.__messages[0].text);
      const toasts = await toastTexts(page);
      if (message.startsWith('File non salvato: large.bin.vault\n\n')) {
        assert.match(message, /Il browser non riesce più a leggere il contenuto: ha in memoria troppi file grandi/);
        assert.deepEqual(
          toasts.map((t) => t.type),
          ['error'],
        );
        assert.equal(await pickedSize(page, 'large.bin.vault'), 0, 'nothing of the vault was kept');
        console.log(`# a 341 MiB .vault beside a 256 MiB in-memory File: not saved (${message.split('\n').at(-1)})`);
      } else {
        assert.equal(message, 'File salvato con successo:\n\nlarge.bin.vault');
        await pickedFileToDisk(page, 'large.bin.vault', `${dir}/large.bin.vault`);
        const plain = referenceOpen(JSON.parse(await readFile(`${dir}/large.bin.vault`, 'utf8')), PASSWORD);
        assert.equal(plain.length, SIZE);
        assert.equal(plain[4096 + 5], (5 * 31) & 0xff);
        console.log('# a 341 MiB .vault beside a 256 MiB in-memory File: saved whole');
      }
    } finally {
      await context.close();
      await remove();
    }
  },
);

test(
  'a 256 MiB seal and open keep the page answering, report progress and give the right bytes',
  { timeout: 2 * JOB_TIMEOUT_MS },
  async () => {
    const { page, context } = await app.newPage({ init: PICKER_STAND_IN });
    page.setDefaultTimeout(JOB_TIMEOUT_MS);
    const { dir, remove } = await tempDir();
    try {
      await ready(page);
      const workers = [];
      page.on('worker', (worker) => workers.push(worker));
      // The store's side of large vaults is measured on its own; here the
      // sealing and opening alone.
      await page.uncheck('#saveToFileManager');
      // A file on disk, as a user chooses one: Chromium keeps its bytes
      // there, not among the page's Blobs.
      const chosenPath = `${dir}/large.bin`;
      await writeFile(chosenPath, patternBytes(SIZE));
      await page.setInputFiles('#fileInput', chosenPath);
      await fillPasswords(page, PASSWORD);

      await startWatching(page, 'createProgressBar');
      const created = await pressCreate(page);
      const sealing = await stopWatching(page);
      assert.equal(created.look, 'success', created.text);
      assert.ok(workers.length >= 1, 'the job ran in a worker');
      assert.ok(sealing.maxGap < MAX_GAP_MS, `longest timer gap while sealing: ${sealing.maxGap} ms`);
      const between = sealing.widths.filter((w) => w > 30 && w < 90);
      assert.ok(new Set(between).size >= 3, `the bar moved with the work: ${JSON.stringify(sealing.widths)}`);

      let downloads = 0;
      page.on('download', () => {
        downloads += 1;
      });
      const vaultSave = await saveThroughPicker(page, 'downloadVaultBtn');
      assert.deepEqual(vaultSave.options, { suggestedName: 'large.bin.vault', startIn: 'downloads' });
      assert.equal(vaultSave.message, 'File salvato con successo:\n\nlarge.bin.vault');
      const vaultPath = `${dir}/large.bin.vault`;
      await pickedFileToDisk(page, 'large.bin.vault', vaultPath);
      const expectedChars = Math.ceil((SIZE + 16) / 3) * 4;
      assert.ok((await stat(vaultPath)).size > expectedChars);
      const doc = JSON.parse(await readFile(vaultPath, 'utf8'));
      assert.equal(doc.ciphertext.length, expectedChars);
      const plain = referenceOpen(doc, PASSWORD);
      assert.equal(plain.length, SIZE);
      assert.equal(plain[4096 + 5], (5 * 31) & 0xff);

      await showView(page, 'open');
      await page.setInputFiles('#vaultInput', vaultPath);
      await page.uncheck('#openSaveToFileManager');
      await page.fill('#unlockPassword', PASSWORD);
      await startWatching(page, 'openProgressBar');
      const opened = await pressOpen(page);
      const opening = await stopWatching(page);
      assert.equal(opened.look, 'success', opened.text);
      assert.ok(opening.maxGap < MAX_GAP_MS, `longest timer gap while opening: ${opening.maxGap} ms`);
      const fileSave = await saveThroughPicker(page, 'downloadOpenBtn');
      assert.equal(fileSave.message, 'File salvato con successo:\n\nlarge.bin');
      const openedPath = `${dir}/large.bin.opened`;
      await pickedFileToDisk(page, 'large.bin', openedPath);
      assert.equal(downloads, 0, 'large files go through the picker, not the download');
      const recovered = await readFile(openedPath);
      assert.equal(recovered.length, SIZE);
      assert.ok(recovered.equals(plain), 'the recovered file is the sealed one');
      console.log(
        `# 256 MiB: longest timer gap sealing ${sealing.maxGap.toFixed(0)} ms, opening ${opening.maxGap.toFixed(0)} ms`,
      );
      const mib = (bytes) => (bytes / (1 << 20)).toFixed(0);
      for (const [what, save, bytes] of [
        ['.vault', vaultSave, (await stat(vaultPath)).size],
        ['opened file', fileSave, SIZE],
      ])
        console.log(
          `# saving the ${mib(bytes)} MiB ${what} through the picker: ${save.ms.toFixed(0)} ms, longest timer gap ${save.maxGap.toFixed(0)} ms`,
        );
    } finally {
      await context.close();
      await remove();
    }
  },
);

test('Cancel ends a 256 MiB seal with no download and no stored record', async () => {
  const { page, context } = await app.newPage();
  try {
    await ready(page);
    let downloads = 0;
    page.on('download', () => {
      downloads += 1;
    });
    await chooseLargeFile(page, SIZE);
    await fillPasswords(page, PASSWORD);
    await page.click('#createVaultBtn');
    await page.waitForSelector('#cancelCreateBtn:not(.is-hidden)');
    await page.click('#cancelCreateBtn');
    await page.waitForFunction(() => !document.getElementById('createVaultBtn').disabled);
    const line = await page.$eval('#createStatus', (el) => el.textContent);
    assert.equal(line, 'Operazione annullata: non è stato salvato nulla.');
    assert.equal(await page.$eval('#cancelCreateBtn', (el) => el.classList.contains('is-hidden')), true);
    assert.equal(await page.$eval('#downloadVaultBtn', (el) => el.disabled), true);
    assert.deepEqual(await storedRecords(page), []);
    // Nothing arrives later either: the worker is gone.
    await page.waitForTimeout(1500);
    assert.deepEqual(await storedRecords(page), []);
    assert.equal(downloads, 0);
  } finally {
    await context.close();
  }
});
