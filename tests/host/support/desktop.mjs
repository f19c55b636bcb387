// The installed application as a desktop meets it: an install prefix, its
// desktop entry, and the product's windows on the X server.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD_DIR, ROOT, waitFor } from './host.mjs';

export const run = promisify(execFile);
export const APP_ID = 'com.tarnwick.velmora';
export const VAULT_TYPE = 'application/x-velmora-vault';
export const HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

// `cmake --install` of the build into a fresh folder.
export async function installPrefix() {
  const prefix = await mkdtemp(join(tmpdir(), 'velmora-install-'));
  await run('cmake', ['--install', BUILD_DIR, '--prefix', prefix]);
  return { prefix, share: join(prefix, 'share'), remove: () => rm(prefix, { recursive: true, force: true }) };
}

// The environment of `user`'s desktop with `install` (installPrefix) on it:
// its programs on PATH, its data folder among the XDG ones (`system`, the
// prefix in XDG_DATA_DIRS) or as the user's own (`user`, XDG_DATA_HOME);
// xdg-utils without a desktop of its own (its generic paths), and no
// browser to fall back on for a link nobody claims.
export function installedDesktopEnv(user, install, layout = 'system') {
  const env = { ...user.env, PATH: `${join(install.prefix, 'bin')}:${process.env.PATH}`, BROWSER: 'false' };
  delete env.XDG_CURRENT_DESKTOP;
  delete env.DESKTOP_SESSION;
  if (layout === 'system') env.XDG_DATA_DIRS = `${install.share}:/usr/share`;
  else Object.assign(env, { XDG_DATA_HOME: install.share, XDG_DATA_DIRS: '/usr/share' });
  return env;
}

// The [Desktop Entry] group of a desktop file as key → value.
export function desktopEntry(text) {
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

// Visible top-level windows titled "velmora".
export async function velmoraWindows() {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^velmora$']).catch(() => ({
    stdout: '',
  }));
  return stdout.trim().split('\n').filter(Boolean);
}

// The window of process `pid` once it is mapped.
export async function windowOfProcess(pid) {
  return waitFor(async () => {
    for (const id of await velmoraWindows()) {
      const { stdout } = await run('xdotool', ['getwindowpid', id]).catch(() => ({ stdout: '' }));
      if (Number(stdout.trim()) === pid) return id;
    }
    return null;
  }, `the window of process ${pid}`);
}

// Waits until window `id` shows the page: a screenshot (kept under
// tests/artifacts/<name>.png) that is no longer one flat colour.
export async function waitForPaintedPage(id, name) {
  const artifacts = join(ROOT, 'tests', 'artifacts');
  await mkdir(artifacts, { recursive: true });
  const shot = join(artifacts, `${name}.png`);
  await waitFor(async () => {
    await run('import', ['-window', id, shot]);
    const { stdout } = await run('convert', [shot, '-format', '%[fx:standard_deviation]', 'info:']);
    return Number(stdout) > 0.02;
  }, 'the painted page');
  return shot;
}
