// `cmake --install` into a throwaway prefix: the executable, a valid desktop
// file, and the padlock icons at every hicolor size; the installed program
// starts on its own and its window belongs to the desktop file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { access, constants, mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD_DIR, launch, makeUser, waitFor } from './support/host.mjs';
import { readPng } from './support/png.mjs';

const run = promisify(execFile);
const APP_ID = 'com.tarnwick.velmora';
const ICON_SIZES = [16, 32, 128, 256];

// The paints of the padlock and where each shows, as fractions of the side.
const PAINTS = { g: [0xf2, 0xc1, 0x4e], b: [0x1f, 0x4e, 0x5f], f: [0x2a, 0x7f, 0x8f], k: [0x12, 0x1e, 0x26] };
const PROBES = [
  { x: 0.02, y: 0.02, paint: '.' }, { x: 0.97, y: 0.97, paint: '.' }, { x: 0.5, y: 0.25, paint: '.' },
  { x: 0.5, y: 0.09, paint: 'g' }, { x: 0.28, y: 0.25, paint: 'g' }, { x: 0.25, y: 0.7, paint: 'f' },
  { x: 0.5, y: 0.75, paint: 'k' }, { x: 0.5, y: 0.91, paint: 'b' },
];

function paintAt(png, fx, fy) {
  const x = Math.floor(fx * png.width);
  const y = Math.floor(fy * png.height);
  const p = png.rgba.subarray((y * png.width + x) * 4, (y * png.width + x) * 4 + 4);
  if (p[3] < 128) return '.';
  let best = '?';
  let distance = Infinity;
  for (const [name, rgb] of Object.entries(PAINTS)) {
    const d = rgb.reduce((sum, c, i) => sum + (c - p[i]) ** 2, 0);
    if (d < distance) [best, distance] = [name, d];
  }
  return best;
}

function desktopEntry(text) {
  const entry = {};
  let group = null;
  for (const line of text.split('\n')) {
    if (/^\[.*\]$/.test(line)) group = line;
    else if (group === '[Desktop Entry]' && line.includes('=')) {
      const at = line.indexOf('=');
      entry[line.slice(0, at)] = line.slice(at + 1);
    }
  }
  return entry;
}

let prefix;
test.before(async () => {
  prefix = await mkdtemp(join(tmpdir(), 'velmora-install-'));
  await run('cmake', ['--install', BUILD_DIR, '--prefix', prefix]);
});
test.after(() => rm(prefix, { recursive: true, force: true }));

test('the executable, the desktop file and the icons land in the prefix', async () => {
  const binary = join(prefix, 'bin', 'velmora');
  await access(binary, constants.X_OK);
  assert.ok((await stat(binary)).size > 0);
  await access(join(prefix, 'share', 'applications', `${APP_ID}.desktop`));
  for (const size of ICON_SIZES) await access(join(prefix, 'share', 'icons', 'hicolor', `${size}x${size}`, 'apps', `${APP_ID}.png`));
});

test('the desktop file validates and names the installed program and icon', async () => {
  const file = join(prefix, 'share', 'applications', `${APP_ID}.desktop`);
  // desktop-file-validate exits non-zero on errors and prints warnings and hints; we want neither.
  const { stdout, stderr } = await run('desktop-file-validate', [file]);
  assert.equal((stdout + stderr).trim(), '');
  const entry = desktopEntry(await readFile(file, 'utf8'));
  assert.equal(entry.Type, 'Application');
  assert.equal(entry.Name, 'Velmora');
  assert.equal(entry.Exec, 'velmora');
  assert.equal(entry.Icon, APP_ID);
  await access(join(prefix, 'bin', entry.Exec), constants.X_OK);
});

for (const size of ICON_SIZES) {
  test(`the ${size} x ${size} icon is an RGBA padlock of that size`, async () => {
    const png = await readPng(join(prefix, 'share', 'icons', 'hicolor', `${size}x${size}`, 'apps', `${APP_ID}.png`));
    assert.deepEqual({ width: png.width, height: png.height, bitDepth: png.bitDepth, colourType: png.colourType },
      { width: size, height: size, bitDepth: 8, colourType: 6 });
    const seen = PROBES.map((p) => paintAt(png, p.x, p.y));
    assert.deepEqual(seen, PROBES.map((p) => p.paint));
  });
}

test('the installed program opens its window, which the desktop file claims', async () => {
  const entry = desktopEntry(await readFile(join(prefix, 'share', 'applications', `${APP_ID}.desktop`), 'utf8'));
  const user = await makeUser();
  const app = launch(join(prefix, 'bin', 'velmora'), user);
  try {
    const id = await waitFor(async () => {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^velmora$']).catch(() => ({ stdout: '' }));
      return stdout.trim().split('\n').filter(Boolean)[0];
    }, 'the window');
    const { stdout } = await run('xprop', ['-id', id, 'WM_CLASS']);
    const classes = [...stdout.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    assert.ok(classes.includes(entry.StartupWMClass), `WM_CLASS ${stdout.trim()} vs StartupWMClass=${entry.StartupWMClass}`);
  } finally {
    app.child.kill('SIGTERM');
    await app.exited;
    await user.remove();
  }
});
