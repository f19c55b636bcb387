// Firefox ESR driven over Marionette, its own remote protocol (Debian's
// build does not speak what playwright-core needs): a headless Firefox with
// a fresh profile, a page to navigate, scripts run in it, files given to a
// file input from disk. Only what the tests need.
import { spawn } from 'node:child_process';
import { connect } from 'node:net';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { tempDir } from './browser.mjs';

const FIREFOX = process.env.FIREFOX_PATH || '/usr/bin/firefox-esr';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// One Marionette connection: length-prefixed JSON messages, [0, id, name,
// parameters] out and [1, id, error, result] back.
class Marionette {
  constructor(socket) {
    this.socket = socket;
    this.pending = new Map();
    this.next = 1;
    this.buffer = Buffer.alloc(0);
    this.greeted = new Promise((resolve) => (this.onGreeting = resolve));
    socket.on('data', (data) => this.take(data));
    socket.on('error', (error) => this.failAll(error));
    socket.on('close', () => this.failAll(new Error('Marionette closed the connection')));
  }

  take(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    for (;;) {
      const colon = this.buffer.indexOf(0x3a);
      if (colon < 0) return;
      const length = Number(this.buffer.subarray(0, colon).toString('latin1'));
      if (this.buffer.length < colon + 1 + length) return;
      const message = JSON.parse(this.buffer.subarray(colon + 1, colon + 1 + length).toString('utf8'));
      this.buffer = this.buffer.subarray(colon + 1 + length);
      if (!Array.isArray(message)) {
        this.onGreeting(message);
        continue;
      }
      const [, id, error, result] = message;
      const waiting = this.pending.get(id);
      if (!waiting) continue;
      this.pending.delete(id);
      if (error) waiting.reject(new Error(`${error.error}: ${error.message}`));
      else waiting.resolve(result);
    }
  }

  failAll(error) {
    for (const { reject } of this.pending.values()) reject(error);
    this.pending.clear();
  }

  send(name, parameters = {}) {
    const id = this.next++;
    const text = Buffer.from(JSON.stringify([0, id, name, parameters]), 'utf8');
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.write(`${text.length}:`);
      this.socket.write(text);
    });
  }
}

async function waitForPort(profile, child) {
  for (let tries = 0; tries < 600; tries++) {
    if (child.exitCode !== null) throw new Error(`Firefox ended at start (${child.exitCode})`);
    const port = await readFile(join(profile, 'MarionetteActivePort'), 'utf8').catch(() => '');
    if (/^\d+\s*$/.test(port)) return Number(port);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('Firefox did not open its Marionette port');
}

// A headless Firefox ESR with a fresh profile in the given language.
// `prefs` are more preferences for its user.js.
export async function launchFirefox({ locale = 'it-IT', prefs = {} } = {}) {
  const scratch = await tempDir('velmora-firefox-');
  const profile = join(scratch.dir, 'profile');
  const all = {
    'marionette.port': 0,
    'intl.accept_languages': locale,
    'intl.locale.requested': locale,
    'browser.shell.checkDefaultBrowser': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
    'browser.startup.homepage_override.mstone': 'ignore',
    'app.update.disabledForTesting': true,
    ...prefs,
  };
  await mkdir(profile);
  await writeFile(
    join(profile, 'user.js'),
    Object.entries(all)
      .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
      .join(''),
  );
  const child = spawn(FIREFOX, ['--headless', '--marionette', '--no-remote', '--profile', profile, 'about:blank'], {
    env: { ...process.env, HOME: scratch.dir, MOZ_HEADLESS: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (data) => (log = (log + data).slice(-4000)));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  try {
    const port = await waitForPort(profile, child);
    const socket = connect(port, '127.0.0.1');
    await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
    const marionette = new Marionette(socket);
    await marionette.greeted;
    await marionette.send('WebDriver:NewSession', { capabilities: { alwaysMatch: { acceptInsecureCerts: true } } });
    return new FirefoxPage(marionette, child, exited, scratch, () => log);
  } catch (error) {
    child.kill('SIGKILL');
    await exited;
    await scratch.remove();
    throw new Error(`${error.message}\n${log}`, { cause: error });
  }
}

class FirefoxPage {
  constructor(marionette, child, exited, scratch, log) {
    Object.assign(this, { marionette, child, exited, scratch, log });
  }

  goto(url) {
    return this.marionette.send('WebDriver:Navigate', { url });
  }

  // Runs `fn(...args)` in the page (its value awaited if it is a promise)
  // and gives back its JSON-able result; a script may run `timeout` ms.
  async evaluate(fn, args = [], { timeout = 60_000 } = {}) {
    await this.marionette.send('WebDriver:SetTimeouts', { script: timeout });
    const script = `return (${fn})(...arguments);`;
    const { value } = await this.marionette.send('WebDriver:ExecuteScript', { script, args });
    return value;
  }

  // Waits until `fn(...args)` is truthy in the page; gives its value.
  async waitFor(fn, args = [], { timeout = 30_000 } = {}) {
    const until = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, args);
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for ${fn}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // Gives the files at `paths` (on disk) to the file input `selector`.
  async setInputFiles(selector, paths) {
    const { value } = await this.marionette.send('WebDriver:FindElement', { using: 'css selector', value: selector });
    await this.marionette.send('WebDriver:ElementSendKeys', { id: value[ELEMENT], text: paths.join('\n') });
  }

  async close() {
    await this.marionette.send('Marionette:Quit', { flags: ['eForceQuit'] }).catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10_000);
    await this.exited;
    clearTimeout(timer);
    this.marionette.socket.destroy();
    await this.scratch.remove();
  }
}
