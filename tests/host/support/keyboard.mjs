// A keyboard user in the real host: the window found and focused on the X
// server, and keys sent to it as X events (xdotool).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startTestHost, waitFor } from './host.mjs';

const run = promisify(execFile);
export const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();

export async function startPage(user, options) {
  const host = await startTestHost(user, options);
  await waitFor(
    () => host.eval("return document.body.dataset.ready === 'true'").catch(() => false),
    'the page to be ready',
  );
  const [id] = await waitFor(async () => {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '^velmora$').catch(() => ''))
      .split('\n')
      .filter(Boolean);
    return ids.length > 0 && ids;
  }, 'the window');
  await xdotool('windowfocus', '--sync', id);
  return { host, id };
}

export const inPage = (host, condition, what = condition) =>
  waitFor(() => host.eval(`return Boolean(${condition})`).catch(() => false), what);

// Keys reach the page as a keyboard user's would: X events to the focused
// window. A press waits until the page has seen that key go up, so what it
// did (a focus move, a click) is done before the next step looks; typing
// waits until the field holds the text.
const KEY_NAMES = { Tab: 'Tab', 'shift+Tab': 'Tab', Return: 'Enter', space: ' ', Escape: 'Escape' };
export async function keyboardOf(host) {
  await host.eval(`window.__keyups = {};
    window.addEventListener('keyup', (e) => { window.__keyups[e.key] = (window.__keyups[e.key] ?? 0) + 1; }, true);`);
  const keyups = (name) => host.eval(`return window.__keyups[${JSON.stringify(name)}] ?? 0`);
  const focusOn = (selector) =>
    host.eval(`return document.activeElement?.matches(${JSON.stringify(selector)}) ?? false`);
  const press = async (key) => {
    const name = KEY_NAMES[key];
    const seen = await keyups(name);
    await xdotool('key', '--clearmodifiers', key);
    await waitFor(async () => (await keyups(name)) > seen, `the page to see ${key}`, 20_000);
  };
  const type = async (text) => {
    await xdotool('type', '--clearmodifiers', '--delay', '40', text);
    await waitFor(
      () => host.eval(`return document.activeElement.value === ${JSON.stringify(text)}`),
      `"${text}" typed`,
      30_000,
    );
  };
  async function tabTo(selector, { back = false } = {}) {
    for (let i = 0; i < 60; i += 1) {
      await press(back ? 'shift+Tab' : 'Tab');
      if (await focusOn(selector)) return;
    }
    throw new Error(`${selector} not reached by keyboard`);
  }
  return { press, type, tabTo, focusOn };
}
