// Dropped and command-line files reach the page as disk-backed Files in the
// real host: a 2 GiB file dropped on Create arrives with its name and size
// while no process of the app grows by anything like its size, Create seals
// it natively, the .vault dropped on Open opens back to the same bytes, a
// command-line file arrives the same way, and no dialog is shown for any of
// them while a later click on "choose file" still shows the real one; an
// answer armed for a drop goes to no other window and expires.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, open, readdir, readFile, rm, stat, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, launch, waitFor, fillFieldsScript, PRODUCT_HOST } from './support/host.mjs';
import { windowOfProcess } from './support/desktop.mjs';
import { startWindowManager, dropFrom } from './support/drag.mjs';

const run = promisify(execFile);
const MiB = 1024 * 1024;
const BIG = 2048 * MiB;
// Far above what the app needs to show a file, far below the file itself.
const GROWTH_BOUND = 512 * MiB;
const PASSWORD = 'disk-backed-pw';

let wm;
let user;
let folder;
let host;
let windowId;

before(async () => {
  wm = await startWindowManager();
  user = await makeUser();
  folder = join(user.root, 'files');
  await mkdir(folder);
  host = await startTestHost(user);
  await waitFor(() => host.eval("return document.body.dataset.ready === 'true'").catch(() => false), 'the page');
  windowId = await windowOfProcess(host.proc.child.pid);
});

after(async () => {
  await host?.close();
  wm?.stop();
  await user?.remove();
});

// The host and the processes it started (WebKit's web and network processes).
async function processTree(root) {
  const parents = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const text = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => null);
    if (text) parents.set(Number(entry), Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

async function residentKiB(pid, key) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
  return Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0) * 1024;
}

// Runs `step` and answers how much the process tree's resident memory grew
// at its peak: each process's peak is reset first and sampled as well, since
// the kernel's peak misses memory mapped and unmapped between its updates.
async function growthDuring(pid, step) {
  const tree = await processTree(pid);
  const start = new Map();
  for (const p of tree) {
    start.set(p, await residentKiB(p, 'VmRSS'));
    await writeFile(`/proc/${p}/clear_refs`, '5').catch(() => {});
  }
  const peak = new Map(start);
  const sample = async () => {
    for (const p of tree) peak.set(p, Math.max(peak.get(p), await residentKiB(p, 'VmRSS')));
  };
  const sampler = setInterval(() => sample().catch(() => {}), 50);
  try {
    await step();
  } finally {
    clearInterval(sampler);
  }
  let growth = 0;
  for (const p of tree) {
    const top = Math.max(peak.get(p), await residentKiB(p, 'VmHWM'));
    growth += Math.max(0, top - start.get(p));
  }
  return growth;
}

const inPage = (condition, what, timeout) =>
  waitFor(() => host.eval(`return Boolean(${condition})`).catch(() => false), what, timeout);

const chosen = (inputId) =>
  host.eval(`const f = document.getElementById(${JSON.stringify(inputId)}).files[0];
             return f ? { name: f.name, size: f.size } : null;`);

const show = (view) => host.eval(`document.querySelector('.win-nav__item[data-view="${view}"]').click();`);

const fill = (fields) => host.eval(fillFieldsScript(fields));

const eventsSince = (mark, name) => host.events.slice(mark).filter((e) => e.event === name);

// Clicks `button`, answers the save dialog with `target` and waits for `status` to settle.
async function runJob(button, status, target) {
  const mark = host.events.length;
  await host.eval(`document.getElementById(${JSON.stringify(button)}).click();`);
  await host.event((e) => host.events.indexOf(e) >= mark && e.event === 'save-dialog', 'the save dialog');
  await host.request('save-answer', { path: target });
  const line = `document.getElementById(${JSON.stringify(status)})`;
  await inPage(`${line}.classList.contains('is-success') || ${line}.classList.contains('is-error')`, status, 120_000);
  return host.eval(`return { ok: ${line}.classList.contains('is-success'), text: ${line}.textContent };`);
}

async function sameBytes(a, b) {
  try {
    await run('cmp', ['-s', a, b]);
    return true;
  } catch {
    return false;
  }
}

test('a 2 GiB drop on Create arrives as a disk-backed File, is sealed natively, and its .vault dropped on Open opens back', async () => {
  const big = join(folder, 'archivio grande.bin');
  await writeFile(big, 'head of a sparse file\n');
  await truncate(big, BIG);
  const vault = join(folder, 'archivio grande.bin.vault');
  const output = join(folder, 'archivio riaperto.bin');

  await show('create');
  const mark = host.events.length;
  const dropGrowth = await growthDuring(host.proc.child.pid, async () => {
    await dropFrom(host, windowId, [big], { selector: '#dropzone' });
    await inPage("document.getElementById('fileInput').files.length === 1", 'the dropped file in Create', 30_000);
  });
  assert.deepEqual(await chosen('fileInput'), { name: 'archivio grande.bin', size: BIG });
  assert.deepEqual(eventsSince(mark, 'file-chooser'), [], 'no dialog is shown for a drop');
  assert.ok(dropGrowth < GROWTH_BOUND, `the app grew by ${(dropGrowth / MiB).toFixed(0)} MiB taking the drop`);
  // A disk-backed File reads from the file: its first bytes are the file's.
  assert.equal(
    await host.eval("return await document.getElementById('fileInput').files[0].slice(0, 21).text();"),
    'head of a sparse file',
  );

  await fill({ password: PASSWORD, confirmPassword: PASSWORD, saveToFileManager: false });
  let result;
  const sealGrowth = await growthDuring(host.proc.child.pid, async () => {
    result = await runJob('createVaultBtn', 'createStatus', vault);
  });
  assert.equal(result.ok, true, result.text);
  assert.ok(sealGrowth < GROWTH_BOUND, `the app grew by ${(sealGrowth / MiB).toFixed(0)} MiB sealing the drop`);
  const vaultSize = (await stat(vault)).size;
  assert.ok(vaultSize > (BIG * 4) / 3, `a .vault of ${vaultSize} bytes`);
  const start = Buffer.alloc(200);
  const handle = await open(vault);
  await handle.read(start, 0, start.length, 0).finally(() => handle.close());
  assert.match(start.toString('latin1'), /"format":"velmora-web"/);

  await show('open');
  const openMark = host.events.length;
  await dropFrom(host, windowId, [vault], { selector: '#dropzoneOpen' });
  await inPage("document.getElementById('vaultInput').files.length === 1", 'the dropped vault in Open', 30_000);
  assert.deepEqual(await chosen('vaultInput'), { name: 'archivio grande.bin.vault', size: vaultSize });
  assert.deepEqual(eventsSince(openMark, 'file-chooser'), []);
  await fill({ unlockPassword: PASSWORD, openSaveToFileManager: false });
  const openGrowth = await growthDuring(host.proc.child.pid, async () => {
    result = await runJob('openVaultBtn', 'openStatus', output);
  });
  assert.equal(result.ok, true, result.text);
  assert.ok(openGrowth < GROWTH_BOUND, `the app grew by ${(openGrowth / MiB).toFixed(0)} MiB opening the drop`);
  assert.equal((await stat(output)).size, BIG);
  assert.ok(await sameBytes(big, output), 'the opened file is the dropped one');
  console.log(
    `2 GiB drop: grew ${(dropGrowth / MiB).toFixed(0)} MiB taking it, ${(sealGrowth / MiB).toFixed(0)} MiB sealing, ` +
      `${(openGrowth / MiB).toFixed(0)} MiB opening its .vault`,
  );
  await Promise.all([big, vault, output].map((file) => rm(file, { force: true })));
});

test('after a drop, a click on "choose file" shows the real dialog and takes its answer', async () => {
  const dropped = join(folder, 'dropped.txt');
  const picked = join(folder, 'picked.txt');
  await writeFile(dropped, 'dropped');
  await writeFile(picked, 'picked by hand');
  await show('create');
  await dropFrom(host, windowId, [dropped], { selector: '#dropzone' });
  await inPage("document.getElementById('fileInput').files[0]?.name === 'dropped.txt'", 'the dropped file');

  const mark = host.events.length;
  await host.eval("document.getElementById('dropzone').click();");
  const asked = await host.event(
    (e) => host.events.indexOf(e) >= mark && e.event === 'file-chooser',
    'the real file chooser',
  );
  assert.equal(asked.multiple, false);
  await host.request('file-chooser-answer', { paths: [picked] });
  await inPage("document.getElementById('fileInput').files[0]?.name === 'picked.txt'", 'the picked file');
  assert.equal(await host.eval("return await document.getElementById('fileInput').files[0].text();"), 'picked by hand');
});

test('a 2 GiB file on the command line arrives in Create as a disk-backed File, with no dialog', async () => {
  const big = join(folder, 'dalla riga di comando.bin');
  await writeFile(big, '');
  await truncate(big, BIG);
  // A profile of its own: with this suite's owner running, the argument would go to it.
  const other = await makeUser();
  const given = await startTestHost(other, { args: [big] });
  try {
    const file = await waitFor(
      () =>
        given.eval(`const f = document.getElementById('fileInput').files[0];
                    return f && { name: f.name, size: f.size, view: document.querySelector('.win-view.is-active')?.dataset.view };`),
      'the given file in Create',
      30_000,
    );
    assert.deepEqual(file, { name: 'dalla riga di comando.bin', size: BIG, view: 'create' });
    assert.deepEqual(
      given.events.filter((e) => e.event === 'file-chooser'),
      [],
    );
    // Peaks since each process started: none came near the file's size.
    for (const pid of await processTree(given.proc.child.pid)) {
      const peak = await residentKiB(pid, 'VmHWM');
      assert.ok(peak < GROWTH_BOUND, `process ${pid} peaked at ${(peak / MiB).toFixed(0)} MiB`);
    }
  } finally {
    await given.close();
    await other.remove();
    await rm(big, { force: true });
  }
});

test('an answer armed for a drop the page never takes goes to no later request: one file, another window, or after its time', async () => {
  const dropped = join(folder, 'not taken.txt');
  await writeFile(dropped, 'never taken');
  // The page stops hearing announcements, so nothing takes the armed answer.
  await host.eval(`
    window.__blockNamed = (event) => { window.__blocked = event.detail; event.stopImmediatePropagation(); };
    window.addEventListener('velmora:named-files', window.__blockNamed, true);`);
  const dropUntaken = async () => {
    await host.eval('window.__blocked = null;');
    await dropFrom(host, windowId, [dropped], { x: 400, y: 30 });
    await inPage('window.__blocked?.files?.length === 1', 'the announcement');
  };
  // Clicks `selector` (in `window`) and expects the real dialog, which is then cancelled.
  const dialogFor = async (selector, window = 0) => {
    const mark = host.events.length;
    await host.eval(`document.querySelector(${JSON.stringify(selector)}).click();`, window);
    const asked = await host.event(
      (e) => host.events.indexOf(e) >= mark && e.event === 'file-chooser',
      `the dialog for ${selector}`,
    );
    await host.request('file-chooser-answer', { paths: [] });
    return asked;
  };
  try {
    await show('create');
    await dropUntaken();
    // A request for one file is not the page's hidden input: the dialog, and the answer is spent.
    assert.equal((await dialogFor('#dropzone')).multiple, false);
    assert.equal((await dialogFor('#hostFilesInput')).multiple, true);

    // Another window of the same owner never gets what was dropped on this one.
    const second = launch(PRODUCT_HOST, user);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await host.loaded(1);
    await waitFor(() => host.eval("return Boolean(document.getElementById('hostFilesInput'))", 1), 'window 1');
    await run('xdotool', ['windowactivate', '--sync', windowId]);
    await dropUntaken();
    const other = await dialogFor('#hostFilesInput', 1);
    assert.deepEqual([other.window, other.multiple], [1, true]);
    await host.request('close', { window: 1 });

    await new Promise((done) => setTimeout(done, 6000));
    assert.equal((await dialogFor('#hostFilesInput')).multiple, true, 'an answer past its time is not used');
  } finally {
    await host.eval("window.removeEventListener('velmora:named-files', window.__blockNamed, true);");
  }
});
