// Outputs past Chromium's in-memory Blob bound in a plain browser: the worker
// writes a large .vault or recovered file into a scratch file of the origin
// private file system and the page saves that disk-backed file. A 600 MiB
// seal and open save whole through the picker; a stored vault made from a
// scratch file exports byte for byte once the file is gone; a Cancel leaves
// no scratch file; a page gone leaves none past the next start; without the
// file system the outputs stay in memory as before.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { open, readFile } from 'node:fs/promises';
import { launchBrowser, launchPersistent, startServer, tempDir } from '../support/browser.mjs';
import { referenceOpen } from '../../engine/fixtures/reference-vault.js';
import { card, openFileManager, storedRecords } from './fm-support.mjs';
import { fillPasswords, pressCreate, pressOpen, ready, showView } from './create-support.mjs';
import { PICKER_STAND_IN, pickedFileToDisk, pickedSize } from './save-picker-support.mjs';

const MIB = 1 << 20;
const PASSWORD = 'scratch-secret';
const SAVED = (name) => `File salvato con successo:\n\n${name}`;
const JOB_TIMEOUT_MS = 10 * 60 * 1000;
const vaultChars = (size) => Math.ceil((size + 16) / 3) * 4;

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.close();
});

// A page of the app in a browser with a profile on disk, as a user's is: a
// profile kept in memory keeps its file system and its IndexedDB's Blobs in
// memory too, under a small quota. With `privateWindow`, in such a profile.
// `dir` holds the profile and the test's files.
async function profilePage(init = PICKER_STAND_IN, { privateWindow = false } = {}) {
  const { dir, remove } = await tempDir();
  const browser = privateWindow ? await launchBrowser() : null;
  const context = browser
    ? await browser.newContext({ acceptDownloads: true, viewport: { width: 1440, height: 900 } })
    : await launchPersistent(`${dir}/profile`);
  await context.addInitScript(init);
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(JOB_TIMEOUT_MS);
  await page.goto(`${server.url}/index.html`);
  await ready(page);
  const close = async () => {
    await context.close();
    await browser?.close();
    await remove();
  };
  return { page, context, dir, close };
}

// A file of `size` bytes on disk (as a user chooses one: not among the page's
// Blobs), a 1 MiB pattern repeated with its block number in each block.
async function patternFile(path, size) {
  const out = await open(path, 'w');
  const hash = createHash('sha256');
  const block = Buffer.alloc(MIB);
  for (let i = 0; i < MIB; i++) block[i] = (i * 31) & 0xff;
  try {
    for (let at = 0, n = 0; at < size; at += MIB, n++) {
      block.writeUInt32LE(n, 0);
      const piece = block.subarray(0, Math.min(MIB, size - at));
      hash.update(piece);
      await out.write(piece);
    }
  } finally {
    await out.close();
  }
  return hash.digest('hex');
}

// Every scratch file as "folder/name" and its size (the page's own file
// system, reached as the picker stand-in reaches it), as the walk finds them.
const scratchFiles = (page) =>
  page.evaluate(async () => {
    const root = await window.__pickerRoot();
    const found = {};
    let scratch;
    try {
      scratch = await root.getDirectoryHandle('velmora-scratch');
    } catch {
      return found;
    }
    // A file the page removes while it is walked is gone, not an error.
    const gone = (error) => {
      if (error?.name !== 'NotFoundError') throw error;
    };
    for await (const [folder, handle] of scratch.entries()) {
      if (handle.kind !== 'directory') continue;
      try {
        for await (const [name, file] of handle.entries()) {
          await file.getFile().then((content) => {
            found[`${folder}/${name}`] = content.size;
          }, gone);
        }
      } catch (error) {
        gone(error);
      }
    }
    return found;
  });

// Waits until the page's scratch files satisfy `wanted(files)` (polled: the
// file system answers only asynchronously).
async function waitForScratch(page, wanted, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const files = await scratchFiles(page);
    if (wanted(files)) return files;
    if (Date.now() > until) throw new Error(`scratch files still ${JSON.stringify(files)}`);
    await new Promise((wait) => setTimeout(wait, 20));
  }
}
const waitForNoScratch = (page) => waitForScratch(page, (files) => Object.keys(files).length === 0);

// Presses a save button and waits for the save's message box; gives its text.
async function saveThroughPicker(page, selector) {
  const before = await page.evaluate(() => window.__messages.length);
  await page.click(selector);
  await page.waitForFunction((before) => window.__messages.length > before, before, { timeout: JOB_TIMEOUT_MS });
  return page.evaluate(() => window.__messages.at(-1).text);
}

// SHA-256 of the picked file `name`, computed in the page.
const pickedHash = (page, name) =>
  page.evaluate(async (name) => {
    const root = await window.__pickerRoot();
    const file = await (await root.getFileHandle(name)).getFile();
    const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  }, name);

// Chooses the picked file `name` (a file of the origin's file system, so on
// disk) as the vault to open.
const choosePickedVault = (page, name) =>
  page.evaluate(async (name) => {
    const root = await window.__pickerRoot();
    const transfer = new DataTransfer();
    transfer.items.add(await (await root.getFileHandle(name)).getFile());
    const input = document.getElementById('vaultInput');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, name);

async function sealFromDisk(page, path) {
  await page.setInputFiles('#fileInput', path);
  await fillPasswords(page, PASSWORD);
  return pressCreate(page);
}

test(
  'a 600 MiB file is sealed and opened through scratch files and both save whole through the picker',
  { timeout: 2 * JOB_TIMEOUT_MS },
  async () => {
    const SIZE = 600 * MIB;
    const { page, dir, close } = await profilePage();
    try {
      const plainHash = await patternFile(`${dir}/big.bin`, SIZE);
      await page.uncheck('#saveToFileManager');
      const created = await sealFromDisk(page, `${dir}/big.bin`);
      assert.equal(created.look, 'success', created.text);
      const sealedScratch = Object.values(await scratchFiles(page));
      assert.equal(sealedScratch.length, 1, 'the .vault is one scratch file');
      assert.ok(sealedScratch[0] > vaultChars(SIZE), `scratch .vault of ${sealedScratch[0]} bytes`);

      assert.equal(await saveThroughPicker(page, '#downloadVaultBtn'), SAVED('big.bin.vault'));
      assert.equal(await pickedSize(page, 'big.bin.vault'), sealedScratch[0]);
      // Its head and tail as the format writes them (the whole text is longer
      // than a script string may be, so it is checked by opening it back).
      const head = await page.evaluate(async () => {
        const file = await (await (await window.__pickerRoot()).getFileHandle('big.bin.vault')).getFile();
        return [await file.slice(0, 40).text(), await file.slice(file.size - 2).text()];
      });
      assert.deepEqual(head, ['{"version":1,"format":"velmora-web","alg', '"}']);

      await showView(page, 'open');
      await page.uncheck('#openSaveToFileManager');
      await choosePickedVault(page, 'big.bin.vault');
      await page.fill('#unlockPassword', PASSWORD);
      const opened = await pressOpen(page);
      assert.equal(opened.look, 'success', opened.text);
      const openedScratch = Object.values(await scratchFiles(page)).sort((a, b) => a - b);
      assert.deepEqual(openedScratch, [SIZE, sealedScratch[0]], 'the recovered file is a scratch file too');
      assert.equal(await saveThroughPicker(page, '#downloadOpenBtn'), SAVED('big.bin'));
      assert.equal(await pickedHash(page, 'big.bin'), plainHash, 'the recovered file is the sealed one');
    } finally {
      await close();
    }
  },
);

// A private window's IndexedDB would keep a reference to the scratch file,
// which the next create removes: the store gets a copy.
for (const [where, privateWindow] of [
  ['a profile on disk', false],
  ['a private window', true],
]) {
  test(
    `in ${where}, a vault kept in the File manager from its scratch file is stored whole and exports byte for byte once that file is gone`,
    { timeout: JOB_TIMEOUT_MS },
    async () => {
      const SIZE = 40 * MIB;
      const { page, dir, close } = await profilePage(PICKER_STAND_IN, { privateWindow });
      try {
        await patternFile(`${dir}/kept.bin`, SIZE);
        const created = await sealFromDisk(page, `${dir}/kept.bin`);
        assert.equal(created.look, 'success', created.text);
        assert.equal(Object.keys(await scratchFiles(page)).length, 1);
        assert.equal(await saveThroughPicker(page, '#downloadVaultBtn'), SAVED('kept.bin.vault'));
        await pickedFileToDisk(page, 'kept.bin.vault', `${dir}/kept.bin.vault`);
        const saved = await readFile(`${dir}/kept.bin.vault`);
        const plain = referenceOpen(JSON.parse(saved.toString('utf8')), PASSWORD);
        assert.ok(plain.equals(await readFile(`${dir}/kept.bin`)), 'the reference opens the scratch-written vault');

        // The next create replaces the vault: its scratch file goes.
        await fillPasswords(page, '');
        await pressCreate(page);
        await waitForNoScratch(page);

        const [record] = await storedRecords(page);
        await openFileManager(page);
        assert.equal(
          await saveThroughPicker(page, `#fmGrid .win-fm-card[data-id="${record.id}"] [data-action="download"]`),
          SAVED('kept.bin.vault'),
        );
        await pickedFileToDisk(page, 'kept.bin.vault', `${dir}/exported.vault`);
        assert.ok((await readFile(`${dir}/exported.vault`)).equals(saved), 'the export is the saved .vault');
        assert.ok(await card(page, record.id).isVisible());
      } finally {
        await close();
      }
    },
  );
}

test('Cancel while the .vault is being written removes its scratch file', { timeout: JOB_TIMEOUT_MS }, async () => {
  const { page, dir, close } = await profilePage();
  try {
    await patternFile(`${dir}/cancelled.bin`, 256 * MIB);
    // A slow disk: each part written to the scratch file takes 150 ms, so the
    // Cancel lands while the file is written however fast the machine is. The
    // page makes its worker from this text at its first job.
    await page.evaluate(() => {
      const source = document.getElementById('vaultWorkerSource');
      source.textContent = `{
        const write = FileSystemSyncAccessHandle.prototype.write;
        FileSystemSyncAccessHandle.prototype.write = function (...args) {
          const until = performance.now() + 150;
          while (performance.now() < until);
          return write.apply(this, args);
        };
      }
      ${source.textContent}`;
    });
    await page.setInputFiles('#fileInput', `${dir}/cancelled.bin`);
    await fillPasswords(page, PASSWORD);
    await page.click('#createVaultBtn');
    // Cancelled once the scratch file is there, so the cancel must remove it.
    await waitForScratch(page, (files) => Object.keys(files).length === 1, 60000);
    await page.click('#cancelCreateBtn');
    await page.waitForFunction(() => !document.getElementById('createVaultBtn').disabled);
    assert.equal(
      await page.$eval('#createStatus', (el) => el.textContent),
      'Operazione annullata: non è stato salvato nulla.',
    );
    await waitForNoScratch(page);
    assert.deepEqual(await storedRecords(page), []);
  } finally {
    await close();
  }
});

test(
  "a page's scratch files stay while it lives and are cleared at the next start once it is gone",
  { timeout: JOB_TIMEOUT_MS },
  async () => {
    const { page: first, context, dir, close } = await profilePage();
    try {
      await patternFile(`${dir}/live.bin`, 33 * MIB);
      await first.uncheck('#saveToFileManager');
      assert.equal((await sealFromDisk(first, `${dir}/live.bin`)).look, 'success');
      const live = await scratchFiles(first);
      assert.equal(Object.keys(live).length, 1);

      // Another page of the same origin starts: the live page's file stays
      // and still saves.
      const second = await context.newPage();
      await second.goto(`${server.url}/index.html`);
      await ready(second);
      await second.waitForTimeout(500);
      assert.deepEqual(await scratchFiles(first), live);
      assert.equal(await saveThroughPicker(first, '#downloadVaultBtn'), SAVED('live.bin.vault'));
      assert.equal(await pickedSize(first, 'live.bin.vault'), Object.values(live)[0]);

      // Once the first page is gone, the next start clears what it left.
      await first.close();
      const third = await context.newPage();
      await third.goto(`${server.url}/index.html`);
      await ready(third);
      await waitForNoScratch(third);
    } finally {
      await close();
    }
  },
);

test(
  'without the origin private file system a large .vault stays in memory and still saves',
  { timeout: JOB_TIMEOUT_MS },
  async () => {
    const SIZE = 40 * MIB;
    const { page, dir, close } = await profilePage(
      `(${PICKER_STAND_IN})(); delete StorageManager.prototype.getDirectory;`,
    );
    try {
      assert.equal(await page.evaluate(() => typeof navigator.storage.getDirectory), 'undefined');
      await patternFile(`${dir}/memory.bin`, SIZE);
      await page.uncheck('#saveToFileManager');
      assert.equal((await sealFromDisk(page, `${dir}/memory.bin`)).look, 'success');
      assert.deepEqual(await scratchFiles(page), {}, 'no scratch file was written');
      assert.equal(await saveThroughPicker(page, '#downloadVaultBtn'), SAVED('memory.bin.vault'));
      await pickedFileToDisk(page, 'memory.bin.vault', `${dir}/memory.bin.vault`);
      const doc = JSON.parse(await readFile(`${dir}/memory.bin.vault`, 'utf8'));
      assert.equal(doc.ciphertext.length, vaultChars(SIZE));
      assert.ok(referenceOpen(doc, PASSWORD).equals(await readFile(`${dir}/memory.bin`)));
    } finally {
      await close();
    }
  },
);

// A private window keeps its file system in memory, within a bound far below
// its reported quota: a 1.5 GiB seal's .vault does not fit here, and the
// write's failure (Chromium's "The disk is full.") must reach the user in
// the interface's words, with no scratch file left. Where it fits, the seal
// simply succeeds.
test(
  'in a private window, a seal its file system cannot hold fails in the user’s words and leaves no scratch file',
  { timeout: JOB_TIMEOUT_MS },
  async () => {
    const { page, dir, close } = await profilePage(PICKER_STAND_IN, { privateWindow: true });
    try {
      const big = await open(`${dir}/huge.bin`, 'w');
      await big.truncate(1536 * MIB);
      await big.close();
      await page.uncheck('#saveToFileManager');
      const created = await sealFromDisk(page, `${dir}/huge.bin`);
      if (created.look === 'error') {
        assert.equal(created.text, 'Spazio su disco insufficiente: non è stato salvato nulla.');
        await waitForNoScratch(page);
      } else {
        assert.equal(created.look, 'success', created.text);
      }
    } finally {
      await close();
    }
  },
);
