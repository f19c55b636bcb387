// A data folder on a read-only file system: the start cannot claim the
// profile, and says so in a dialog as well as on stderr. Root ignores mode
// bits, so the folder is a real read-only mount (a small tmpfs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, TestHost } from './support/host.mjs';

const canMount = process.getuid?.() === 0;

test(
  'a read-only data folder at start ends in a dialog naming the reason, then exit 1',
  { skip: !canMount && 'mounting needs root' },
  async () => {
    const user = await makeUser();
    const data = join(user.root, 'readonly-data');
    await mkdir(data);
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m,ro', 'tmpfs', data]);
    try {
      const host = new TestHost(user, { env: { XDG_DATA_HOME: data } });
      await host.event({ event: 'start-failure' });
      const boxes = await host.request('message-boxes');
      assert.equal(boxes.length, 1);
      assert.match(boxes[0].text, /cannot start/);
      assert.match(boxes[0].text, /non può avviarsi/);
      assert.match(boxes[0].text, /Read-only file system/);
      assert.ok(boxes[0].text.includes(data), boxes[0].text);
      await host.request('dismiss-message-boxes');
      assert.deepEqual(await host.exited, { code: 1, signal: null });
      assert.match(host.stderr(), /failed to run the application: .*Read-only file system/);
    } finally {
      execFileSync('umount', [data]);
      await user.remove();
    }
  },
);
