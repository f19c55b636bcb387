// Faults of the host met for real: a save dialog answering a path that is
// not UTF-8, a write aimed through a link, a window closed with freed memory
// poisoned, and a process killed in the middle of a large write.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, readlink, stat, symlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fatAvailable, mountFat } from './support/fat.mjs';
import { makeUser, startTestHost, waitFor } from './support/host.mjs';

// Starts dialog.save in window 0 and answers it with `answer` (fields of save-answer).
async function save(host, defaultPath, answer) {
  const before = host.events.length;
  const result = host.eval(`
    try { return { path: await window.__VELMORA__.dialog.save({ defaultPath: ${JSON.stringify(defaultPath)} }) }; }
    catch (e) { return { error: e.message }; }`);
  await host.event((e) => e.event === 'save-dialog' && host.events.indexOf(e) >= before, 'the save dialog');
  await host.request('save-answer', answer);
  return result;
}

function writeFromPage(host, path, bytes) {
  return host.eval(`
    try { await window.__VELMORA__.fs.writeFile(${JSON.stringify(path)}, new Uint8Array(${JSON.stringify(bytes)}), {}); return null; }
    catch (e) { return 'error: ' + e.message; }`);
}

test('a save dialog answering a folder named in Latin-1 gets an error reply, and the host lives on', async () => {
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    // ".../caf\xe9/chosen.vault": the bytes of a Latin-1 "é", which is not UTF-8.
    const folder = Buffer.concat([Buffer.from(join(user.root, 'caf')), Buffer.from([0xe9])]);
    const chosen = Buffer.concat([folder, Buffer.from('/chosen.vault')]);
    await mkdir(folder);
    const answer = await save(host, 'chosen.vault', { pathBytes: chosen.toString('hex') });
    assert.equal(answer.path, undefined);
    assert.match(answer.error, /^path is not a valid UTF-8: .*caf\uFFFD\/chosen\.vault$/);
    const [window] = await host.request('windows');
    assert.equal(window.writable, 0, 'the path did not become writable');

    // Still serving: a second, ordinary save works.
    const plain = join(user.root, 'plain.vault');
    assert.deepEqual(await save(host, 'plain.vault', { path: plain }), { path: plain });
    assert.equal(await writeFromPage(host, plain, [1, 2, 3]), null);
    assert.deepEqual([...(await readFile(plain))], [1, 2, 3]);
    assert.deepEqual(await host.close(), { code: 0, signal: null });
    assert.doesNotMatch(host.stderr(), /terminate|CRITICAL/);
  } finally {
    host.kill();
    await user.remove();
  }
});

test('a write to <dir>/lnk/../chosen.vault lands in the chosen file, not beside the link target', async () => {
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    const dir = join(user.root, 'dir');
    const deeper = join(user.root, 'elsewhere', 'deeper');
    await mkdir(dir);
    await mkdir(deeper, { recursive: true });
    await symlink(deeper, join(dir, 'lnk'));
    const chosen = join(dir, 'chosen.vault');
    assert.deepEqual(await save(host, 'chosen.vault', { path: chosen }), { path: chosen });

    assert.equal(await writeFromPage(host, `${dir}/lnk/../chosen.vault`, [7, 8, 9]), null);
    assert.deepEqual([...(await readFile(chosen))], [7, 8, 9]);
    assert.deepEqual(await readdir(join(user.root, 'elsewhere')), ['deeper']);
  } finally {
    await host.close();
    await user.remove();
  }
});

test('closing a window with freed memory poisoned is clean: no critical, no crash, exit 0', async () => {
  const user = await makeUser();
  const host = await startTestHost(user, { env: { G_SLICE: 'always-malloc', MALLOC_PERTURB_: '165' } });
  try {
    assert.equal(await host.eval('return 6 * 7'), 42);
    assert.deepEqual(await host.close(), { code: 0, signal: null });
    assert.doesNotMatch(host.stderr(), /CRITICAL|invalid unclassed pointer/);
  } finally {
    host.kill();
    await user.remove();
  }
});

// On the home drive the new content has no name until it is complete, so a
// killed write leaves nothing; on a FAT drive (no nameless files) it has a
// temporary name, written down in the profile's journal first, and the next
// start removes it without any write into that folder.
test('a host killed in the middle of a 400 MB write leaves the old file whole and, after the next start, nothing else', async () => {
  const user = await makeUser();
  const fat = fatAvailable() ? await mountFat(user.root) : null;
  let host = await startTestHost(user);
  try {
    const home = join(user.root, 'saved');
    await mkdir(home);
    for (const folder of [home, fat?.path].filter(Boolean)) {
      const target = join(folder, 'big.vault');
      await writeFile(target, 'old content');
      assert.deepEqual(await save(host, 'big.vault', { path: target }), { path: target });
      host
        .eval(
          `window.__VELMORA__.fs.writeFile(${JSON.stringify(target)}, new Uint8Array(${400 * MiB}).fill(7), {}); return true;`,
        )
        .catch(() => {}); // the host dies before it answers
      // Killed once the new content has grown past its first piece, named or not.
      const { name: leftover } = await waitFor(() => growing(host, folder, 8 * MiB), 'the new file to grow', 60_000, 5);
      host.kill();
      assert.equal((await host.exited).signal, 'SIGKILL');
      assert.equal(await readFile(target, 'utf8'), 'old content');
      if (folder === home) {
        assert.equal(leftover, null, 'a nameless file');
        assert.deepEqual(await readdir(folder), ['big.vault']);
      } else {
        assert.match(leftover, /^\.big\.vault\.[0-9a-f]{16}\.tmp$/);
        assert.deepEqual((await readdir(folder)).sort(), ['big.vault', leftover].sort(), 'the killed writer left it');
      }
      host = await startTestHost(user);
      assert.deepEqual(await readdir(folder), ['big.vault'], folder);
      assert.equal(await readFile(target, 'utf8'), 'old content');
    }
  } finally {
    host.kill();
    await host.exited;
    await fat?.unmount();
    await user.remove();
  }
});

const MiB = 1024 * 1024;

// { name } of the host's new file in `folder` once it holds more than `size`
// bytes (name null for a nameless one); undefined while none is that large.
async function growing(host, folder, size) {
  const { pid } = host.events.find((e) => e.event === 'started');
  for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
    const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    if (!target.startsWith(`${folder}/`)) continue;
    const facts = await stat(`/proc/${pid}/fd/${fd}`).catch(() => null);
    if (!facts || facts.size <= size) continue;
    return { name: target.endsWith(' (deleted)') ? null : target.slice(folder.length + 1) };
  }
  return undefined;
}
