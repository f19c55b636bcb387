// The window and the process: the product host build/velmora on the X
// server, and the test host for what needs a look inside.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, TestHost, launch, waitFor, PRODUCT_HOST, ROOT } from './support/host.mjs';

const run = promisify(execFile);
const x = async (...args) => (await run(args[0], args.slice(1))).stdout.trim();
const visibleWindows = async () =>
  (await x('xdotool', 'search', '--onlyvisible', '--name', '^velmora$').catch(() => '')).split('\n').filter(Boolean);
const someWindows = async () => {
  const ids = await visibleWindows();
  return ids.length > 0 && ids;
};

test('build/velmora opens one window titled "velmora", 800 x 600 inside its frame, with its 16 x 16 icon, showing the page', async () => {
  const user = await makeUser();
  const app = launch(PRODUCT_HOST, user);
  try {
    const [id] = await waitFor(someWindows, 'the window').catch((error) => {
      throw new Error(`${error.message}; the app printed: ${app.stderr().trim() || 'nothing'}`, { cause: error });
    });
    assert.equal(await x('xdotool', 'getwindowname', id), 'velmora');
    // The page is the whole window but for GTK's resize border, the same on
    // every side where nothing composites (none under a compositor).
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(await x('xdotool', 'getwindowgeometry', id)).map(Number);
    assert.ok(width >= 800 && width - 800 === height - 600 && width - 800 <= 16, `a window of ${width} x ${height}`);
    assert.match(await x('xprop', '-id', id, '_NET_WM_ICON'), /Icon \(16 x 16\)/);
    assert.match(await x('xprop', '-id', id, 'WM_CLASS'), /velmora/);
    // The page is painted once the window is no longer one flat colour.
    const artifacts = join(ROOT, 'tests', 'artifacts');
    await mkdir(artifacts, { recursive: true });
    const shot = join(artifacts, 'host-window.png');
    await waitFor(async () => {
      await run('import', ['-window', id, shot]);
      return Number(await x('convert', shot, '-format', '%[fx:standard_deviation]', 'info:')) > 0.02;
    }, 'the painted page');
  } finally {
    app.child.kill('SIGTERM');
    await app.exited;
    await user.remove();
  }
});

test('a second start opens a second window in the running process and ends; the last closed window ends the process', async () => {
  const user = await makeUser();
  const owner = await startTestHost(user);
  try {
    const second = launch(PRODUCT_HOST, user);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await owner.event({ event: 'window', window: 1 });
    await owner.loaded(1);
    await waitFor(async () => (await visibleWindows()).length === 2, 'two windows');
    // Each window is its own page with its own state.
    await owner.eval('window.__mine = "first"; return true', 0);
    assert.equal(await owner.eval('return window.__mine ?? null', 1), null);

    await owner.request('close', { window: 0 });
    await owner.event({ event: 'closed', window: 0 });
    assert.equal(owner.proc.child.exitCode, null, 'the process outlives its first window');
    assert.equal(await owner.eval('return 6 * 7', 1), 42);
    await owner.request('close', { window: 1 });
    assert.deepEqual(await owner.exited, { code: 0, signal: null });
  } finally {
    owner.kill();
    await user.remove();
  }
});

test('window settings: resizable, decorated, not maximised, inner 800 x 600, no zoom hotkeys', async () => {
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    await host.open('/probe.html');
    const [w] = await host.request('windows');
    assert.deepEqual(
      {
        title: w.title,
        width: w.width,
        height: w.height,
        resizable: w.resizable,
        decorated: w.decorated,
        maximized: w.maximized,
      },
      { title: 'velmora', width: 800, height: 600, resizable: true, decorated: true, maximized: false },
    );
    const [id] = await waitFor(someWindows, 'the window');
    await run('xdotool', ['windowfocus', '--sync', id]);
    await run('xdotool', ['key', '--window', id, 'ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+KP_Add']);
    const keys = await waitFor(async () => {
      const seen = (await host.eval('return window.__keys')).filter((k) => k.key !== 'Control');
      return seen.length >= 4 && seen;
    }, 'the keys to reach the page');
    assert.ok(
      keys.every((k) => k.ctrl),
      JSON.stringify(keys),
    );
    const [after] = await host.request('windows');
    assert.equal(after.zoom, 1);
    assert.equal(await host.eval('return window.innerWidth'), 800);
  } finally {
    await host.close();
    await user.remove();
  }
});

// (The first test's screenshot shows the page drawn this way.)
test('on Xvfb, whose GL is a software rasterizer, the window and the web view draw on the CPU', async () => {
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    const [w] = await host.request('windows');
    assert.match(w.glRenderer, /llvmpipe|softpipe|swrast/i, "Xvfb offers only Mesa's software GL");
    assert.equal(w.acceleration, 'never');
    // GTK 3 draws its windows with cairo whatever the GL; GTK 4 is told to.
    if (w.toolkit === 'gtk3') {
      await user.remove();
      return;
    }
    assert.equal(w.gtkRenderer, 'GskCairoRenderer');
  } finally {
    await host.close();
  }
  // A renderer the user chose for GTK 4 stays chosen.
  const chosen = await startTestHost(user, { env: { GSK_RENDERER: 'gl' } });
  try {
    const [w] = await chosen.request('windows');
    assert.match(w.gtkRenderer, /^Gsk(N?GL|Ngl)Renderer$/);
  } finally {
    await chosen.close();
    await user.remove();
  }
});

test('a web view that cannot start ends the process with a message and a failure status', async () => {
  const user = await makeUser();
  const host = new TestHost(user, { env: { VELMORA_TEST_END_WEB_PROCESS: '1' } });
  try {
    const { code } = await host.exited;
    assert.equal(code, 1);
    assert.match(host.stderr(), /velmora: failed to run the application: the web view could not start/);
  } finally {
    host.kill();
    await user.remove();
  }
});

test('without a display the host says so and fails', async () => {
  const user = await makeUser();
  const env = { ...user.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const app = launch(PRODUCT_HOST, { env });
  try {
    const { code } = await app.exited;
    assert.equal(code, 1);
    assert.match(app.stderr(), /velmora: failed to run the application: cannot open a display/);
  } finally {
    await user.remove();
  }
});
