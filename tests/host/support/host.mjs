// Drives the test host (build/velmora-test-host) and the product host
// (build/velmora) as child processes under the display the test runs in.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const BUILD_DIR = process.env.VELMORA_BUILD_DIR || join(ROOT, 'build');
export const TEST_HOST = join(BUILD_DIR, 'velmora-test-host');
export const PRODUCT_HOST = join(BUILD_DIR, 'velmora');
const PATIENCE_MS = 60_000;

// A throwaway user: home, data, cache, config and download folders.
export async function makeUser() {
  const root = await mkdtemp(join(tmpdir(), 'velmora-host-'));
  const dirs = {
    root,
    home: join(root, 'home'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    config: join(root, 'config'),
    downloads: join(root, 'home', 'Téléchargements'),
  };
  for (const d of [dirs.home, dirs.data, dirs.cache, dirs.config]) await mkdir(d, { recursive: true });
  await writeFile(join(dirs.config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n`);
  const inherited = { ...process.env };
  for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES']) delete inherited[name];
  dirs.env = {
    ...inherited,
    // A desktop that prefers nothing the interface speaks: the first start
    // is the app's default (Italian, light) unless a test asks for another.
    LANG: 'C.UTF-8',
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
  };
  dirs.remove = () => rm(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  return dirs;
}

// Polls `check` until it returns a truthy value; fails after `timeout` ms.
export async function waitFor(check, what, timeout = PATIENCE_MS, every = 50) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, every));
  }
}

// Starts any host binary and collects its exit and stderr.
// A page script setting form fields as a user's typing would: for each
// { id: value }, a checkbox is ticked or cleared (a change event), anything
// else takes the text (an input event).
export function fillFieldsScript(fields) {
  return `
    for (const [id, value] of Object.entries(${JSON.stringify(fields)})) {
      const field = document.getElementById(id);
      if (typeof value === 'boolean') {
        field.checked = value;
        field.dispatchEvent(new Event('change', { bubbles: true }));
      } else {
        field.value = value;
        field.dispatchEvent(new Event('input', { bubbles: true }));
      }
    }`;
}

export function launch(binary, user, { args = [], env = {} } = {}) {
  const child = spawn(binary, args, { env: { ...user.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((ok) => child.on('exit', (code, signal) => ok({ code, signal })));
  return { child, exited, stderr: () => stderr };
}

export class TestHost {
  constructor(user, options = {}) {
    this.proc = launch(options.binary ?? TEST_HOST, user, options);
    this.events = [];
    this.pending = new Map();
    this.nextId = 1;
    this.waiters = [];
    const lines = createInterface({ input: this.proc.child.stdout });
    lines.on('line', (line) => {
      let msg;
      try {
        msg = JSON.parse(line);
      } catch {
        return;
      }
      if (msg.id && this.pending.has(msg.id)) {
        const { ok, fail } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.ok) ok(msg.value);
        else fail(new Error(msg.error));
      } else if (msg.event) {
        this.events.push(msg);
        this.waiters = this.waiters.filter((w) => !w(msg));
      }
    });
  }

  get exited() {
    return this.proc.exited;
  }
  stderr() {
    return this.proc.stderr();
  }

  request(op, fields = {}) {
    const id = this.nextId++;
    return new Promise((ok, fail) => {
      // The failure names the request, so a failed step is found in the log.
      const named = (error) =>
        fail(Object.assign(error, { message: `${error.message} (${op} ${JSON.stringify(fields).slice(0, 200)})` }));
      this.pending.set(id, { ok, fail: named });
      this.proc.child.stdin.write(JSON.stringify({ id, op, ...fields }) + '\n');
    });
  }

  // Resolves with the first event (past or future) matching `match`.
  event(match, what = JSON.stringify(match), timeout = PATIENCE_MS) {
    const test = typeof match === 'function' ? match : (e) => Object.entries(match).every(([k, v]) => e[k] === v);
    const seen = this.events.find(test);
    if (seen) return Promise.resolve(seen);
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`timed out waiting for event ${what}\n${this.stderr()}`)), timeout);
      this.waiters.push((e) => {
        if (!test(e)) return false;
        clearTimeout(timer);
        ok(e);
        return true;
      });
    });
  }

  // Runs an async function body in a window's page and returns its JSON value.
  eval(body, window = 0) {
    return this.request('eval', { body, window });
  }

  async loaded(window = 0, path = '/index.html') {
    return this.event(
      (e) => e.event === 'loaded' && e.window === window && e.uri.includes(path),
      `window ${window} loaded ${path}`,
    );
  }

  async open(path, window = 0) {
    const before = this.events.length;
    await this.request('load', { window, uri: path.includes('://') ? path : `velmora://app${path}` });
    return this.event(
      (e) => this.events.indexOf(e) >= before && e.event === 'loaded' && e.window === window,
      `window ${window} loaded ${path}`,
    );
  }

  // Closes every window the way the window's close button does; the process
  // must then end on its own.
  async close() {
    if (this.proc.child.exitCode === null) {
      const windows = await this.request('windows');
      for (const w of windows) await this.request('close', { window: w.window });
      this.proc.child.stdin.end();
    }
    return this.exited;
  }

  kill() {
    if (this.proc.child.exitCode === null) this.proc.child.kill('SIGKILL');
  }
}

export async function startTestHost(user, options) {
  const host = new TestHost(user, options);
  await host.event({ event: 'started' });
  await host.loaded(0);
  return host;
}
