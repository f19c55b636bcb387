// Saving out when the disk says no, in the desktop host's WebKitGTK: the
// host's seal onto a full file system; a save
// onto a full file system or into a read-only folder, where the host write
// and the fallback download both fail, ends in an error naming the folder and
// no success text; an open already counted can be saved again without
// spending another. Real mounts (tmpfs), so the tests run as root; they are
// skipped, with the reason, where mounting is not possible.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { sealVault } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const run = promisify(execFile);

// A tmpfs of `size` at `dir`; `readOnly` mounts it read-only (as root, mode
// bits would not stop a write).
async function mountTmpfs(dir, { size = '64k', readOnly = false } = {}) {
  await mkdir(dir, { recursive: true });
  await run('mount', ['-t', 'tmpfs', '-o', `size=${size}${readOnly ? ',ro' : ''}`, 'tmpfs', dir]);
}

async function mountProblem() {
  const probe = await mkdtemp(join(tmpdir(), 'velmora-mount-probe-'));
  try {
    await mountTmpfs(probe);
    await run('umount', [probe]);
    return false;
  } catch (error) {
    return `a tmpfs cannot be mounted here (${error.message.split('\n')[0]})`;
  } finally {
    await rm(probe, { recursive: true, force: true });
  }
}
const skip = await mountProblem();

let user;
let host;
const mounts = [];
async function mount(dir, options) {
  await mountTmpfs(dir, options);
  mounts.push(dir);
}

// The download folder of the throwaway user and two save targets: a full
// file system and a read-only one.
let full;
let readOnly;
let writable;
before(async () => {
  if (skip) return;
  user = await makeUser();
  full = join(user.root, 'full disk');
  readOnly = join(user.root, 'sola lettura');
  writable = join(user.root, 'free');
  await mkdir(writable);
  try {
    await mount(full);
    await mount(readOnly, { readOnly: true });
    await mount(user.downloads);
    host = await startAppHost(user, { english: true });
  } catch (error) {
    await cleanUp();
    throw error;
  }
});

async function cleanUp() {
  await host?.close();
  for (const dir of mounts.splice(0).reverse()) await run('umount', ['-l', dir]).catch(() => {});
  await user?.remove();
}
after(cleanUp);

const { inPage, click, toastShown } = pageSteps(() => host);
const toastTexts = () =>
  host.eval("return [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent)");
const clearToasts = () => host.eval("document.getElementById('toastRoot').replaceChildren();");
const typeInto = (id, text) =>
  host.eval(`
  const field = document.getElementById(${JSON.stringify(id)});
  field.value = ${JSON.stringify(text)};
  field.dispatchEvent(new Event('input', { bubbles: true }));`);

async function messageBoxTexts() {
  const boxes = await waitFor(async () => {
    const list = await host.request('message-boxes');
    return list.length ? list : null;
  }, 'the message box');
  await host.request('dismiss-message-boxes');
  return boxes.map((b) => b.text);
}

// What the page and the host showed, for a step that did not come.
async function pageState() {
  const state = await host
    .eval(
      `const line = (id) => { const el = document.getElementById(id); return el && { text: el.textContent, class: el.className }; };
      return { create: line('createStatus'), open: line('openStatus'), view: document.querySelector('.win-view.is-active')?.id,
        toasts: [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent) };`,
    )
    .catch((error) => ({ unreadable: error.message }));
  return JSON.stringify({ page: state, lastEvents: host.events.slice(-8) });
}

async function answerNextSaveDialog(answer, action) {
  const before = host.events.length;
  await action();
  const asked = await host
    .event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog')
    .catch(async (error) => {
      throw new Error(`${error.message} for ${answer}: ${await pageState()}`);
    });
  await host.request('save-answer', { path: answer });
  return asked;
}

const BIG = 'contenuto '.repeat(12_000); // 120 kB: more than a 64 kB tmpfs holds

const READ = (id) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  return record;`;

const SEED = (record) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  await putVaultRecords(db, [${JSON.stringify(record)}]);
  db.close();`;

test(
  "Create: the host's seal onto a full disk says so and leaves nothing; a copy by Download .vault onto it, with the download folder full too, ends in an error naming both folders",
  { skip },
  async () => {
    const source = join(user.home, 'contract.pdf');
    await writeFile(source, BIG);
    const chooserAt = host.events.length;
    await click('#dropzone');
    await host.event((e) => host.events.indexOf(e) >= chooserAt && e.event === 'file-chooser', 'the file chooser');
    await host.request('file-chooser-answer', { paths: [source] });
    await inPage("document.getElementById('fileInput').files[0]?.name === 'contract.pdf'");
    await typeInto('password', 'full-disk-1');
    await typeInto('confirmPassword', 'full-disk-1');
    await answerNextSaveDialog(join(full, 'contract.pdf.vault'), () => click('#createVaultBtn'));
    await inPage("document.getElementById('createStatus').classList.contains('is-error')", 'the create to fail');
    assert.equal(
      await host.eval("return document.getElementById('createStatus').textContent"),
      'Not enough disk space: nothing was saved.',
    );
    assert.deepEqual(await readdir(full), []);
    assert.equal(await host.eval("return document.getElementById('downloadVaultBtn').disabled"), true);

    await answerNextSaveDialog(join(writable, 'contract.pdf.vault'), () => click('#createVaultBtn'));
    await inPage("document.getElementById('createStatus').classList.contains('is-success')", 'the create to succeed');
    await clearToasts();

    await answerNextSaveDialog(join(full, 'contract.pdf.vault'), () => click('#downloadVaultBtn'));
    await inPage(
      "[...document.querySelectorAll('#toastRoot .win-toast.is-error')].some((t) => t.textContent.startsWith('File non salvato'))",
      'the error toast',
    );
    const [error] = (await toastTexts()).filter((text) => text.startsWith('File non salvato'));
    assert.ok(error.includes(full), `the toast names the chosen folder: ${error}`);
    assert.ok(error.includes(user.downloads), `the toast names the download folder: ${error}`);
    assert.match(error, /No space left on device/);
    for (const text of await toastTexts()) assert.doesNotMatch(text, /File (salvato|scaricato)/);
    const [box] = await messageBoxTexts();
    assert.match(box, /^File non salvato: contract\.pdf\.vault\n\n/);
    assert.deepEqual(await readdir(full), []);
    assert.deepEqual(await readdir(user.downloads), []);
  },
);

test(
  'File manager: a one-open vault saved into a read-only folder is not lost; Save again writes it without another open',
  { skip },
  async () => {
    const doc = await sealVault({ password: 'read-only-1', content: BIG, fileName: 'contract.txt', maxOpens: 1 });
    await host.eval(SEED({ ...doc, displayName: 'contract.txt', savedAt: new Date().toISOString() }));
    // The download folder turns read-only too: nothing may claim success anywhere.
    await run('mount', ['-o', 'remount,ro', user.downloads]);
    await click('.win-nav__item[data-view="filemanager"]');
    await inPage(`document.querySelector('#fmGrid [data-id="${doc.id}"]')`);
    await clearToasts();
    await click(`#fmGrid [data-id="${doc.id}"] [data-action="open"]`);
    await inPage("document.getElementById('modalPasswordInput')");
    await answerNextSaveDialog(join(readOnly, 'contract.txt'), () =>
      host.eval(
        "document.getElementById('modalPasswordInput').value = 'read-only-1'; document.getElementById('modalConfirmBtn').click();",
      ),
    );
    await inPage('document.querySelector(\'#toastRoot [data-action="save-again"]\')', 'the Save again action');
    const texts = await toastTexts();
    const error = texts.find((text) => text.startsWith('File non salvato'));
    assert.ok(error?.includes(readOnly), `the toast names the read-only folder: ${texts}`);
    assert.ok(error.includes(user.downloads), `the toast names the download folder: ${error}`);
    assert.match(error, /Read-only file system/);
    assert.ok(
      texts.some((text) => text.includes('was counted but the file was not saved')),
      texts.join(' | '),
    );
    for (const text of texts) assert.doesNotMatch(text, /File (salvato|scaricato)|Vault opened successfully/);
    assert.match((await messageBoxTexts())[0], /^File non salvato: contract\.txt\n\n/);
    assert.equal((await host.eval(READ(doc.id))).openCount, 1);
    assert.deepEqual(await readdir(readOnly), []);

    const target = join(writable, 'contract.txt');
    const asked = await answerNextSaveDialog(target, () => click('#toastRoot [data-action="save-again"]'));
    assert.equal(asked.defaultPath, 'contract.txt');
    await waitFor(() => readFile(target, 'utf8').catch(() => null), 'the file saved again');
    assert.equal(await readFile(target, 'utf8'), BIG);
    await toastShown(`File saved to: ${target}`);
    assert.deepEqual(await messageBoxTexts(), [`File saved successfully:\n\n${target}`]);
    assert.equal((await host.eval(READ(doc.id))).openCount, 1, 'saving again spends no open');
    await inPage('!document.querySelector(\'#toastRoot [data-action="save-again"]\')', 'the Save again toast to go');
    assert.equal(basename(target), 'contract.txt');
  },
);
