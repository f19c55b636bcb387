// A file or vault past what this browser can seal or open in one Web Crypto
// call is refused up front with the translated too-large text, in Chromium
// and in Firefox ESR: no job is asked of the worker, so no file is read and
// no key derived. The files are sparse: their size is real, their bytes are
// never written (nor read).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { open } from 'node:fs/promises';
import { join } from 'node:path';
import { setupApp, startServer, tempDir } from '../support/browser.mjs';
import { launchFirefox } from '../support/firefox.mjs';
import { CHROMIUM_MAX_SEALED_BYTES, FIREFOX_MAX_SEALED_BYTES } from '../../engine/crypto.js';
import { fillPasswords, pressCreate, pressOpen, ready, showView } from './create-support.mjs';

const TOO_LARGE = 'Il file è troppo grande per la memoria disponibile in questa finestra.';
const GiB = 1024 ** 3;

async function sparseFile(path, size) {
  const file = await open(path, 'w');
  try {
    await file.truncate(size);
  } finally {
    await file.close();
  }
  return path;
}

// Records the jobs the page asks of its workers.
function watchJobs() {
  window.__jobs = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message?.op) window.__jobs.push(message.op);
    return post.call(this, message, ...rest);
  };
}

// The sizes that just pass a browser's bound: a file whose sealed bytes (its
// own and the 16-byte tag) are one more than it, and a .vault whose text
// alone decodes to more (3 GiB, past both).
async function filesPast(dir, bound) {
  return {
    source: await sparseFile(join(dir, 'large.bin'), bound - 16 + 1),
    vault: await sparseFile(join(dir, 'large.vault'), 3 * GiB),
  };
}

test('Chromium refuses a file and a vault past its bound before any job, in the translated words', async () => {
  const scratch = await tempDir();
  const app = await setupApp();
  try {
    const { source, vault } = await filesPast(scratch.dir, CHROMIUM_MAX_SEALED_BYTES);
    const { page, errors } = await app.newPage();
    await ready(page);
    await page.evaluate(watchJobs);
    await showView(page, 'create');
    await page.setInputFiles('#fileInput', source);
    await fillPasswords(page, 'secret-pass');
    assert.deepEqual(await pressCreate(page), { text: TOO_LARGE, look: 'error' });
    await showView(page, 'open');
    await page.setInputFiles('#vaultInput', vault);
    await page.fill('#unlockPassword', 'secret-pass');
    assert.deepEqual(await pressOpen(page), { text: TOO_LARGE, look: 'error' });
    assert.deepEqual(await page.evaluate(() => window.__jobs), []);
    assert.deepEqual(errors, []);
  } finally {
    await app.close();
    await scratch.remove();
  }
});

test('Firefox refuses a file and a vault past its bound before any job, in the translated words', async () => {
  const scratch = await tempDir();
  const server = await startServer();
  const page = await launchFirefox();
  try {
    const { source, vault } = await filesPast(scratch.dir, FIREFOX_MAX_SEALED_BYTES);
    await page.goto(`${server.url}/index.html`);
    await page.waitFor(() => document.body.dataset.ready === 'true');
    await page.evaluate(watchJobs);
    // Presses a button and gives the status line once the run has ended.
    const press = (button, line) =>
      page
        .evaluate(
          (button, line) => {
            document.getElementById(line).textContent = '';
            document.getElementById(button).click();
          },
          [button, line],
        )
        .then(() =>
          page.waitFor(
            (button, line) => {
              const text = document.getElementById(line).textContent;
              const done = !document.getElementById(button).disabled && text !== '' && !/\.\.\.$/.test(text);
              return done && { text, error: document.getElementById(line).classList.contains('is-error') };
            },
            [button, line],
          ),
        );
    const showView = (view) =>
      page.evaluate((view) => document.querySelector(`.win-nav__item[data-view="${view}"]`).click(), [view]);
    const fill = (id, value) =>
      page.evaluate(
        (id, value) => {
          const field = document.getElementById(id);
          field.value = value;
          field.dispatchEvent(new Event('input', { bubbles: true }));
        },
        [id, value],
      );

    await showView('create');
    await page.setInputFiles('#fileInput', [source]);
    await fill('password', 'secret-pass');
    await fill('confirmPassword', 'secret-pass');
    assert.deepEqual(await press('createVaultBtn', 'createStatus'), { text: TOO_LARGE, error: true });
    await showView('open');
    await page.setInputFiles('#vaultInput', [vault]);
    await fill('unlockPassword', 'secret-pass');
    assert.deepEqual(await press('openVaultBtn', 'openStatus'), { text: TOO_LARGE, error: true });
    assert.deepEqual(await page.evaluate(() => window.__jobs), []);
  } finally {
    await page.close();
    await server.close();
    await scratch.remove();
  }
});
