// The product host's options answer without a display and without touching
// the profile: --help and --version print and exit 0, an unknown option
// prints one line and exits 2; a plain start in the same place needs the display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { makeUser, PRODUCT_HOST } from './support/host.mjs';

// On an English desktop: the options answer in the interface's language,
// the desktop's until the app has spoken another (first-start.test.mjs).
function runWithoutDisplay(user, args) {
  const env = { ...user.env, LANG: 'en_US.UTF-8' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return new Promise((ok) => {
    execFile(PRODUCT_HOST, args, { env, timeout: 30_000 }, (error, stdout, stderr) =>
      ok({ code: error ? error.code : 0, signal: error?.signal ?? null, stdout, stderr }),
    );
  });
}

test('options print and exit before anything needs a display or the profile', async () => {
  const user = await makeUser();
  try {
    const cases = [
      { args: ['--version'], code: 0, stdout: /^velmora 0\.1\.0\n$/, stderr: /^$/ },
      { args: ['--help'], code: 0, stdout: /^Usage: velmora .*\n[^]*--help[^]*--version[^]*\n$/, stderr: /^$/ },
      { args: ['some.vault', '--help'], code: 0, stdout: /^Usage: velmora /, stderr: /^$/ },
      {
        args: ['--frobnicate'],
        code: 2,
        stdout: /^$/,
        stderr: /^velmora: unknown option '--frobnicate' \(try 'velmora --help'\)\n$/,
      },
      { args: ['-x', '--help'], code: 2, stdout: /^$/, stderr: /^velmora: unknown option '-x'[^\n]*\n$/ },
    ];
    for (const c of cases) {
      const got = await runWithoutDisplay(user, c.args);
      assert.equal(got.signal, null, c.args.join(' '));
      assert.equal(got.code, c.code, `${c.args.join(' ')}: ${got.stderr}`);
      assert.match(got.stdout, c.stdout, c.args.join(' '));
      assert.match(got.stderr, c.stderr, c.args.join(' '));
    }
    assert.equal(existsSync(join(user.data, 'com.tarnwick.velmora')), false, 'the profile was left alone');

    // The same place without an option: the application itself needs the display.
    const plain = await runWithoutDisplay(user, []);
    assert.equal(plain.code, 1);
    assert.match(plain.stderr, /cannot open a display/);
  } finally {
    await user.remove();
  }
});
