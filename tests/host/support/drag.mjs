// Drag and drop between two real windows: a window manager (openbox), the
// GTK drag source (build/velmora-drag-source) standing in for a file
// manager, and xdotool moving the X pointer as a hand would.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { BUILD_DIR, waitFor } from './host.mjs';
import { run } from './desktop.mjs';

export const DRAG_SOURCE = join(BUILD_DIR, 'velmora-drag-source');

// Starts openbox on the test's display; resolves once it manages windows.
// An openbox that ends before that is started again (twice at most); what it
// printed goes into the error when it never comes.
export async function startWindowManager(env = process.env) {
  const told = [];
  for (let attempt = 1; ; attempt++) {
    const wm = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    let ended = null;
    wm.stderr.on('data', (chunk) => {
      said += chunk;
    });
    wm.on('exit', (code, signal) => {
      ended = { code, signal };
    });
    try {
      await waitFor(async () => {
        if (ended) throw new Error(`openbox ended (${JSON.stringify(ended)}) before it managed windows`);
        const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }));
        return /window id/.test(stdout);
      }, 'the window manager');
      return { stop: () => wm.kill('SIGTERM') };
    } catch (error) {
      wm.kill('SIGKILL');
      told.push(`${error.message}; openbox said: ${said.trim() || 'nothing'}`);
      if (!ended || attempt === 3) throw new Error(told.join('\n'), { cause: error });
    }
  }
}

// The drag source offering `paths` (options: uriList, gnomeCopied: only that
// format), its window placed at (x, y).
export async function startDragSource(
  paths,
  { uriList = false, gnomeCopied = false, x = 900, y = 100, env = process.env } = {},
) {
  const formats = [...(uriList ? ['--uri-list'] : []), ...(gnomeCopied ? ['--gnome-copied'] : [])];
  const child = spawn(DRAG_SOURCE, [...formats, ...paths], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (line) => lines.push(line));
  await waitFor(() => lines.includes('ready'), 'the drag source');
  const id = await waitFor(async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^drag-source$']).catch(() => ({
      stdout: '',
    }));
    return stdout.trim().split('\n').filter(Boolean)[0];
  }, 'the drag source window');
  await run('xdotool', ['windowmove', '--sync', id, String(x), String(y)]);
  const geometry = await windowGeometry(id);
  return {
    id,
    center: { x: geometry.x + Math.round(geometry.width / 2), y: geometry.y + Math.round(geometry.height / 2) },
    ended: () => waitFor(() => lines.find((l) => l.startsWith('done ')), 'the end of the drag'),
    stop: () => child.kill('SIGTERM'),
  };
}

// Where window `id`'s client area lies on the screen.
export async function windowGeometry(id) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
  const value = (key) => Number(new RegExp(`^${key}=(\\d+)`, 'm').exec(stdout)[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Presses on `from`, moves in small steps to `to` and releases there.
export async function dragWithPointer(from, to) {
  await run('xdotool', ['mousemove', '--sync', String(from.x), String(from.y)]);
  await pause(100);
  await run('xdotool', ['mousedown', '1']);
  const steps = 20;
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await run('xdotool', ['mousemove', String(x), String(y)]);
    await pause(30);
  }
  // A few moves on the spot, as a hand would, so the target sees the drag settle.
  for (const dx of [1, -1, 0]) {
    await run('xdotool', ['mousemove', String(to.x + dx), String(to.y)]);
    await pause(60);
  }
  await run('xdotool', ['mouseup', '1']);
}

// The screen point of the centre of `selector` in the host's window, or of
// a point `(x, y)` of the page.
export async function screenPoint(host, windowId, { selector, x, y }) {
  const geometry = await windowGeometry(windowId);
  const inner = await host.eval(`
    const el = ${JSON.stringify(selector ?? null)} && document.querySelector(${JSON.stringify(selector ?? '')});
    const r = el ? el.getBoundingClientRect() : null;
    return { x: r ? r.x + r.width / 2 : ${x ?? 0}, y: r ? r.y + r.height / 2 : ${y ?? 0},
             w: window.innerWidth, h: window.innerHeight };`);
  // The web view fills the client area inside the frame's border (as wide on
  // every side; a title bar drawn by GTK would sit above it).
  const border = Math.max(0, Math.round((geometry.width - inner.w) / 2));
  return {
    x: geometry.x + border + Math.round(inner.x),
    y: geometry.y + (geometry.height - inner.h - border) + Math.round(inner.y),
  };
}

// Drags `paths` from a fresh drag source onto `target` of the host's window.
export async function dropFrom(host, windowId, paths, target, options = {}) {
  const source = await startDragSource(paths, options);
  try {
    await dragWithPointer(source.center, await screenPoint(host, windowId, target));
    await source.ended();
  } finally {
    source.stop();
  }
}
