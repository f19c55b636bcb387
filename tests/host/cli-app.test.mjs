// The command line and the app read each other's vaults, through the app's
// own Create and Open views in the real host: at every key length a vault the
// app seals opens with velmora-cli, and one velmora-cli seals opens in the
// app, byte for byte; and the password "caffè" typed composed on one side
// and decomposed on the other still opens, both ways.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD_DIR, makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';

const CLI = join(BUILD_DIR, 'velmora-cli');
const COMPOSED = 'caff\u00e8 ristretto';
const DECOMPOSED = 'caffe\u0300 ristretto';
const LEVEL = { 128: 0, 192: 1, 256: 2 };

let user;
let host;
let folder;
before(async () => {
  user = await makeUser();
  folder = join(user.root, 'files');
  await mkdir(folder);
  host = await startAppHost(user);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click, pickFile } = pageSteps(() => host);

const setField = (id, value, event = 'input') =>
  host.eval(`
  const field = document.getElementById(${JSON.stringify(id)});
  field.value = ${JSON.stringify(value)};
  field.dispatchEvent(new Event(${JSON.stringify(event)}, { bubbles: true }));`);

async function saveThrough(buttonSelector, answer) {
  const before = host.events.length;
  await click(buttonSelector);
  await host.event((e) => e.event === 'save-dialog' && host.events.indexOf(e) >= before, 'the save dialog');
  await host.request('save-answer', { path: answer });
}

// Waits for a status line to end in success or error; returns which.
async function outcome(statusId) {
  await inPage(
    `['is-success', 'is-error'].some((c) => document.getElementById(${JSON.stringify(statusId)}).classList.contains(c))`,
    `${statusId} to end`,
  );
  return host.eval(`
    const status = document.getElementById(${JSON.stringify(statusId)});
    return { ok: status.classList.contains('is-success'), text: status.textContent };`);
}

async function appSeal(source, target, password, keyLength) {
  await click('.win-nav__item[data-view="create"]');
  await pickFile('dropzone', 'fileInput', source);
  await setField('securityLevel', String(LEVEL[keyLength]));
  await setField('password', password);
  await setField('confirmPassword', password);
  await host.eval(
    "document.getElementById('createStatus').className = document.getElementById('createStatus').className.replace(/\\bis-(success|error)\\b/g, '');",
  );
  await saveThrough('#createVaultBtn', target);
  return outcome('createStatus');
}

async function appOpen(vault, target, password) {
  await click('.win-nav__item[data-view="open"]');
  await pickFile('dropzoneOpen', 'vaultInput', vault);
  await setField('unlockPassword', password);
  await host.eval(
    "document.getElementById('openStatus').className = document.getElementById('openStatus').className.replace(/\\bis-(success|error)\\b/g, '');",
  );
  // The password is checked before the save dialog: a failed open asks nothing.
  const before = host.events.length;
  await click('#openVaultBtn');
  const asked = await waitFor(
    async () =>
      host.events.slice(before).find((e) => e.event === 'save-dialog') ??
      ((await host.eval("return document.getElementById('openStatus').classList.contains('is-error')"))
        ? 'failed'
        : null),
    'the save dialog or a failure',
  );
  if (asked !== 'failed') await host.request('save-answer', { path: target });
  return outcome('openStatus');
}

function cli(args, password) {
  return spawnSync(CLI, [...args, '--password-fd', '0', '--json'], {
    input: `${password}\n`,
    encoding: 'utf8',
    env: { ...process.env, LANG: 'C.UTF-8' },
  });
}

const contentFor = (bits) => Buffer.concat([Buffer.from(`sealed at ${bits} bits, è\n`), Buffer.from([0, 255, 7])]);

test('at every key length, the app opens what the command line seals and the command line what the app seals', async () => {
  for (const bits of [128, 192, 256]) {
    const content = contentFor(bits);
    const source = join(folder, `app-${bits}.bin`);
    await writeFile(source, content);
    const appVault = join(folder, `app-${bits}.bin.vault`);
    const sealed = await appSeal(source, appVault, 'app-and-cli', bits);
    assert.ok(sealed.ok, `${bits}: ${sealed.text}`);
    assert.equal(JSON.parse(await readFile(appVault, 'utf8')).keyLength, bits);
    const out = join(folder, `app-${bits}.out`);
    const opened = cli(['open', appVault, '-o', out], 'app-and-cli');
    assert.equal(opened.status, 0, `${bits}: ${opened.stdout}${opened.stderr}`);
    assert.deepEqual(await readFile(out), content);

    const cliSource = join(folder, `cli-${bits}.bin`);
    await writeFile(cliSource, content);
    const cliVault = join(folder, `cli-${bits}.vault`);
    const made = cli(['seal', cliSource, '-o', cliVault, '--key-length', String(bits)], 'cli-and-app');
    assert.equal(made.status, 0, `${bits}: ${made.stdout}${made.stderr}`);
    const back = join(folder, `cli-${bits}.out`);
    const inApp = await appOpen(cliVault, back, 'cli-and-app');
    assert.ok(inApp.ok, `${bits}: ${inApp.text}`);
    assert.deepEqual(await readFile(back), content);
    await Promise.all([source, appVault, out, cliSource, cliVault, back].map((p) => rm(p, { force: true })));
  }
});

test('"caffè" typed composed on one side and decomposed on the other opens, both ways; a wrong one does not', async () => {
  const content = Buffer.from('espresso\n');
  const source = join(folder, 'caffe.txt');
  await writeFile(source, content);
  for (const [sealWith, openWith] of [
    [COMPOSED, DECOMPOSED],
    [DECOMPOSED, COMPOSED],
  ]) {
    const label = sealWith === COMPOSED ? 'sealed NFC' : 'sealed NFD';
    // The app seals, the command line opens with the other form...
    const appVault = join(folder, 'app-caffe.vault');
    assert.ok((await appSeal(source, appVault, sealWith, 256)).ok, label);
    const out = join(folder, 'app-caffe.out');
    const opened = cli(['open', appVault, '-o', out, '--force'], openWith);
    assert.equal(opened.status, 0, `${label}: ${opened.stdout}`);
    assert.deepEqual(await readFile(out), content);
    // ...and the app's own Open (the host's native path) with the other form too.
    const inApp = join(folder, 'app-caffe-in-app.out');
    const own = await appOpen(appVault, inApp, openWith);
    assert.ok(own.ok, `${label}: ${own.text}`);
    assert.deepEqual(await readFile(inApp), content);
    // The command line seals, the app opens with the other form.
    const cliVault = join(folder, 'cli-caffe.vault');
    assert.equal(cli(['seal', source, '-o', cliVault, '--force'], sealWith).status, 0, label);
    const back = join(folder, 'cli-caffe.out');
    const fromCli = await appOpen(cliVault, back, openWith);
    assert.ok(fromCli.ok, `${label}: ${fromCli.text}`);
    assert.deepEqual(await readFile(back), content);
    await Promise.all([appVault, out, inApp, cliVault, back].map((p) => rm(p, { force: true })));
  }
  // A different accented password stays wrong, and leaves no file.
  const vault = join(folder, 'wrong.vault');
  assert.equal(cli(['seal', source, '-o', vault], COMPOSED).status, 0);
  const wrong = await appOpen(vault, join(folder, 'wrong.out'), 'caffè lungo');
  assert.equal(wrong.ok, false);
  assert.equal(wrong.text, 'Password errata o file corrotto.');
  await assert.rejects(readFile(join(folder, 'wrong.out')), { code: 'ENOENT' });
});
