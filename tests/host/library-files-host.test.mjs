// The library's own files in the real host, on a profile whose disk is a
// small tmpfs: a kept vault beyond the store's inline size is a file of the
// profile (0600 in a 0700 folder) the host copied from the sealed .vault; the
// File manager opens and exports it natively; a vault the disk cannot hold
// with its margin is refused with that reason; deleting and Clear all give
// the disk back; a file an earlier run left without a record goes at the next
// start; the page cannot name a file by anything but a vault id.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { readFile, mkdir, readdir, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, waitFor, launch, PRODUCT_HOST } from './support/host.mjs';
import { startAppHost, pageSteps, randomFile } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const MiB = 1024 * 1024;
// The library leaves max(256 MiB, 5 %) of its disk free: on this disk that
// leaves about 60 MiB for vaults.
const DISK_MIB = 320;
let user;
let host;
let folder;
let mounted = false;
// Why the tests cannot run here (no tmpfs could be mounted), or null.
let unable = null;

before(async () => {
  user = await makeUser();
  folder = join(user.root, 'saved');
  await mkdir(folder);
  const mount = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${DISK_MIB}m,mode=0700`, 'tmpfs', user.data], {
    encoding: 'utf8',
  });
  mounted = mount.status === 0;
  if (!mounted) {
    unable = `no tmpfs could be mounted for the profile: ${mount.stderr.trim()}`;
    return;
  }
  host = await startAppHost(user, { english: true });
});
after(async () => {
  await host?.close();
  if (mounted) spawnSync('umount', [user.data]);
  await user?.remove();
});

const { inPage, click, pickFile, typeInto, saveThrough, createThrough, toastShown } = pageSteps(() => host);
const profile = () => join(user.data, 'com.tarnwick.velmora');
const library = () => join(profile(), 'library');
const libraryNames = async () => (await readdir(library()).catch(() => [])).sort();
const profileBytes = () => Number(execFileSync('du', ['-sb', profile(), '-B1'], { encoding: 'utf8' }).split('\t')[0]);

const RECORD = (id) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  return record && { libraryFile: libraryFileOf(record), openCount: record.openCount };`;

async function sealTicked(name, size, password) {
  const source = join(user.home, name);
  await randomFile(source, size);
  await click('.win-nav__item[data-view="create"]');
  await pickFile('dropzone', 'fileInput', source);
  await typeInto('password', password);
  await typeInto('confirmPassword', password);
  assert.equal(await host.eval("return document.getElementById('saveToFileManager').checked"), true);
  const written = join(folder, `${name}.vault`);
  const id = await createThrough(written);
  return { source, written, id };
}

async function onCard(id, action) {
  await click('.win-nav__item[data-view="filemanager"]');
  const button = `#fmGrid [data-id="${id}"] [data-action="${action}"]`;
  await inPage(`document.querySelector(${JSON.stringify(button)})`, `the card's ${action}`);
  return button;
}

// A test on the small disk: skipped where it could not be mounted.
const onSmallDisk = (name, body) =>
  test(name, async (t) => {
    if (unable) return t.skip(unable);
    return body();
  });

async function confirmModal() {
  await inPage("document.getElementById('modalConfirmBtn')");
  await click('#modalConfirmBtn');
}

onSmallDisk('a large kept vault is a private file of the library, opened and exported by the host', async () => {
  const { source, written, id } = await sealTicked('photo.bin', 4 * MiB, 'library-pass-1');
  assert.deepEqual(await host.eval(RECORD(id)), { libraryFile: id, openCount: 0 });
  assert.deepEqual(await libraryNames(), [`${id}.vault`]);
  assert.deepEqual(await readFile(join(library(), `${id}.vault`)), await readFile(written));
  assert.equal((await stat(join(library(), `${id}.vault`))).mode & 0o777, 0o600);
  assert.equal((await stat(library())).mode & 0o777, 0o700);

  // Opened from its card: the host decrypts the library's file, the open is
  // counted, the file goes where the save dialog says.
  await click(await onCard(id, 'open'));
  await inPage("document.getElementById('modalPasswordInput')");
  // A wrong password is told in the dialog and spends no open.
  await host.eval(
    "document.getElementById('modalPasswordInput').value = 'not-the-password'; document.getElementById('modalConfirmBtn').click();",
  );
  await inPage(
    "document.getElementById('modalPasswordError')?.textContent === 'Wrong password or corrupted file.'",
    'the wrong password told',
  );
  assert.deepEqual(await host.eval(RECORD(id)), { libraryFile: id, openCount: 0 });
  const before = host.events.length;
  await host.eval(
    "document.getElementById('modalPasswordInput').value = 'library-pass-1'; document.getElementById('modalConfirmBtn').click();",
  );
  const dialog = await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the dialog');
  assert.equal(dialog.defaultPath, 'photo.bin');
  assert.deepEqual(await host.eval(RECORD(id)), { libraryFile: id, openCount: 1 });
  // A dismissed dialog keeps the file on offer; Save again spends no open.
  await host.request('save-answer', { path: null });
  await inPage('document.querySelector(\'#toastRoot [data-action="save-again"]\')', 'the Save again action');
  const recovered = join(folder, 'photo again.bin');
  await saveThrough('#toastRoot [data-action="save-again"]', recovered);
  await toastShown(`File saved to: ${recovered}`);
  assert.deepEqual(await readFile(recovered), await readFile(source));
  assert.deepEqual(await host.eval(RECORD(id)), { libraryFile: id, openCount: 1 });

  // The export is the sealed .vault with the open counted.
  const exported = join(folder, 'exported.vault');
  await saveThrough(await onCard(id, 'download'), exported);
  await toastShown(`File saved to: ${exported}`);
  const text = await readFile(written, 'utf8');
  assert.ok(text.includes('"openCount":0,'));
  assert.equal(await readFile(exported, 'utf8'), text.replace('"openCount":0,', '"openCount":1,'));
});

onSmallDisk('a vault the profile disk cannot hold with its margin is refused with that reason', async () => {
  const { written, id } = await sealTicked('too large.bin', 96 * MiB, 'library-pass-2');
  const status = await host.eval("return document.getElementById('createStatus').textContent");
  assert.match(status, /It was not kept in the File manager: the profile's disk has [\d.]+ MB free and it needs/);
  assert.ok(status.includes(`The .vault file stays in ${written}.`), status);
  assert.equal(await host.eval(RECORD(id)), null);
  assert.ok(!(await libraryNames()).includes(`${id}.vault`));
  // The user's .vault is whole.
  assert.ok((await stat(written)).size > 96 * MiB);
});

onSmallDisk('the page names a library file only by a vault id', async () => {
  const answer = await host.eval(`
    const core = window.__VELMORA__.core;
    const code = (operation, args) => core.invoke(operation, args).then(() => 'answered', (e) => e.code);
    return {
      name: await code('library.name', { id: '../../../etc/passwd' }),
      slash: await code('library.name', { id: 'a/b' }),
      upper: await code('library.name', { id: 'ABC' }),
      remove: await code('library.remove', { ids: ['..'] }),
      keep: await code('library.keep', { token: 'made-up', id: 'abc' }),
      missing: await code('library.name', { id: 'no-such-vault' }),
    };`);
  assert.deepEqual(answer, {
    name: 'bad-request',
    slash: 'bad-request',
    upper: 'bad-request',
    remove: 'bad-request',
    keep: 'unknown-file',
    missing: 'unknown-file',
  });
});

onSmallDisk('delete and Clear all give the disk back; an orphan of an earlier run goes at the start', async () => {
  // Clear what the earlier tests kept: the profile's size with an empty library.
  await click('.win-nav__item[data-view="filemanager"]');
  await click('#fmClearBtn');
  await confirmModal();
  await inPage("document.getElementById('fmCount').textContent === '0'");
  await waitFor(async () => (await libraryNames()).length === 0, 'the library emptied');
  const empty = profileBytes();

  const first = await sealTicked('first.bin', 8 * MiB, 'library-pass-3');
  const second = await sealTicked('second.bin', 8 * MiB, 'library-pass-3');
  const filled = profileBytes();
  assert.ok(filled - empty > 20 * MiB, `filled ${((filled - empty) / MiB).toFixed(1)} MiB`);

  await click(await onCard(first.id, 'delete'));
  await confirmModal();
  await toastShown('Vault deleted.');
  assert.deepEqual(await libraryNames(), [`${second.id}.vault`]);
  assert.ok(profileBytes() < filled - 10 * MiB, 'the deleted vault off the disk');

  // A file an earlier run wrote whose record never got written, and the
  // kept vault whose record is there: only the first goes at the next start.
  await writeFile(join(library(), 'orphan-1.vault'), '{}');
  await host.close();
  // The profile keeps the English page: no reload (a reload here would race the next step).
  host = await startAppHost(user);
  assert.equal(await host.eval('return document.documentElement.lang'), 'en');
  await waitFor(async () => !(await libraryNames()).includes('orphan-1.vault'), 'the orphan removed');
  assert.deepEqual(await libraryNames(), [`${second.id}.vault`]);
  assert.deepEqual(await host.eval(RECORD(second.id)), { libraryFile: second.id, openCount: 0 });

  await click('.win-nav__item[data-view="filemanager"]');
  await click('#fmClearBtn');
  await confirmModal();
  await toastShown('File manager cleared.');
  assert.deepEqual(await libraryNames(), []);
  await waitFor(() => Math.abs(profileBytes() - empty) <= MiB, 'the profile back to its empty size', 30_000).catch(() =>
    assert.fail(`after Clear all ${((profileBytes() - empty) / MiB).toFixed(2)} MiB above empty`),
  );
});

onSmallDisk("a second window's start and Clear all spare a file whose record is still being written", async () => {
  const kept = await sealTicked('kept.bin', 2 * MiB, 'library-pass-4');
  // A keep whose record is not written yet (library.kept not called), and a
  // file of an earlier run with no record.
  const pending = await host.eval(`
    const core = window.__VELMORA__.core;
    const { token } = await core.invoke('library.name', { id: ${JSON.stringify(kept.id)} });
    await core.invoke('library.keep', { token, id: 'pending-1' });
    return 'pending-1';`);
  await writeFile(join(library(), 'orphan-2.vault'), '{}');

  const second = launch(PRODUCT_HOST, user);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await host.event({ event: 'window', window: 1 });
  await waitFor(
    () => host.eval("return document.body.dataset.ready === 'true'", 1).catch(() => false),
    'the second window ready',
  );
  await waitFor(async () => !(await libraryNames()).includes('orphan-2.vault'), "the earlier run's orphan removed");
  assert.deepEqual(await libraryNames(), [`${kept.id}.vault`, `${pending}.vault`].sort());

  // Clear all in the second window: the kept vault's file goes, the pending one stays.
  await host.eval('document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();', 1);
  await host.eval("document.getElementById('fmClearBtn').click();", 1);
  await waitFor(() => host.eval("return Boolean(document.getElementById('modalConfirmBtn'))", 1), 'the confirm');
  await host.eval("document.getElementById('modalConfirmBtn').click();", 1);
  await waitFor(async () => !(await libraryNames()).includes(`${kept.id}.vault`), 'the kept file removed');
  assert.deepEqual(await libraryNames(), [`${pending}.vault`]);

  // Once its record is settled, a clear takes it too.
  await host.eval(`await window.__VELMORA__.core.invoke('library.kept', { id: ${JSON.stringify(pending)} });`);
  assert.deepEqual(await host.eval("return window.__VELMORA__.core.invoke('library.clear', {});", 1), { removed: 1 });
  assert.deepEqual(await libraryNames(), []);
});
