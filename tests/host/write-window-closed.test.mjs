// A window that closes while its large write is arriving: the host keeps
// running, and the target ends up whole (old or new content), with no
// temporary file left beside it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, readlink, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, launch, waitFor, PRODUCT_HOST } from './support/host.mjs';

const SIZE = 100 * 1024 * 1024;

// The host's open files in `folder` other than its old files (a nameless new one shows as "#N (deleted)").
async function newFilesIn(host, folder) {
  const { pid } = host.events.find((e) => e.event === 'started');
  const found = [];
  for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
    const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    if (target.startsWith(`${folder}/`) && target !== join(folder, 'closing.bin')) found.push(target);
  }
  return found;
}

test('closing a window in the middle of its write leaves the target whole and no new file', async () => {
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    const folder = join(user.root, 'saved');
    await mkdir(folder);
    const target = join(folder, 'closing.bin');
    await writeFile(target, 'original');

    // A second window, whose page makes the write and then goes away.
    const second = launch(PRODUCT_HOST, user);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await host.event({ event: 'window', window: 1 });
    await host.loaded(1);
    const asked = host.eval(`return await window.__VELMORA__.dialog.save({ defaultPath: 'closing.bin' });`, 1);
    await host.event((e) => e.event === 'save-dialog' && e.defaultPath === 'closing.bin');
    await host.request('save-answer', { path: target });
    assert.equal(await asked, target);

    // The write is not awaited: its window closes as soon as the host has
    // begun the new file, while the body is still being written.
    host
      .eval(`window.__VELMORA__.fs.writeFile(${JSON.stringify(target)}, new Uint8Array(${SIZE}), {}); return true;`, 1)
      .catch(() => {}); // its window is gone before it can answer
    // The new file has no name until it is complete: it shows among the host's open files.
    const end = Date.now() + 60_000;
    while ((await newFilesIn(host, folder)).length === 0) {
      assert.ok(Date.now() < end, 'timed out waiting for the new file');
      await new Promise((ok) => setTimeout(ok, 2));
    }
    await host.request('close', { window: 1 });
    await host.event({ event: 'closed', window: 1 });

    await waitFor(async () => (await newFilesIn(host, folder)).length === 0, 'the new file to go');
    const size = (await stat(target)).size;
    assert.ok(size === SIZE || (await readFile(target, 'utf8')) === 'original', `a target of ${size} bytes`);
    assert.deepEqual(await readdir(folder), ['closing.bin']);
    assert.equal(await host.eval('return 6 * 7', 0), 42);
  } finally {
    await host.close();
    await user.remove();
  }
});
