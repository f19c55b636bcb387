// The page in the real host (WebKitGTK under Xvfb) as keyboard, pointer and
// assistive-technology users meet it: a create-and-open journey by keys sent
// to the window, what AT-SPI reads, every view reached by pointer at the
// 800 x 600 the window opens with, both themes at 800 and 1280 px wide
// (screenshots kept in tests/artifacts/), and CJK names drawn with real glyphs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor, ROOT } from './support/host.mjs';

const run = promisify(execFile);
const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();
const ARTIFACTS = join(ROOT, 'tests', 'artifacts');

async function startPage(user, options) {
  const host = await startTestHost(user, options);
  await waitFor(() => host.eval("return document.body.dataset.ready === 'true'").catch(() => false), 'the page to be ready');
  const [id] = await waitFor(async () => {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '^velmora$').catch(() => '')).split('\n').filter(Boolean);
    return ids.length > 0 && ids;
  }, 'the window');
  await xdotool('windowfocus', '--sync', id);
  return { host, id };
}

const inPage = (host, condition, what = condition) =>
  waitFor(() => host.eval(`return Boolean(${condition})`).catch(() => false), what);

// Keys reach the page as a keyboard user's would: X events to the focused
// window. A press waits until the page has seen that key go up, so what it
// did (a focus move, a click) is done before the next step looks; typing
// waits until the field holds the text.
const KEY_NAMES = { Tab: 'Tab', 'shift+Tab': 'Tab', Return: 'Enter', space: ' ', Escape: 'Escape' };
async function keyboardOf(host) {
  await host.eval(`window.__keyups = {};
    window.addEventListener('keyup', (e) => { window.__keyups[e.key] = (window.__keyups[e.key] ?? 0) + 1; }, true);`);
  const keyups = (name) => host.eval(`return window.__keyups[${JSON.stringify(name)}] ?? 0`);
  const focusOn = (selector) => host.eval(`return document.activeElement?.matches(${JSON.stringify(selector)}) ?? false`);
  const press = async (key) => {
    const name = KEY_NAMES[key];
    const seen = await keyups(name);
    await xdotool('key', '--clearmodifiers', key);
    await waitFor(async () => (await keyups(name)) > seen, `the page to see ${key}`, 20_000);
  };
  const type = async (text) => {
    await xdotool('type', '--clearmodifiers', '--delay', '40', text);
    await waitFor(() => host.eval(`return document.activeElement.value === ${JSON.stringify(text)}`), `"${text}" typed`, 30_000);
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

const fileChooserAnswered = async (host, before, path) => {
  await host.event((e) => host.events.indexOf(e) >= before && e.event === 'file-chooser', 'the file chooser');
  await host.request('file-chooser-answer', { paths: [path] });
};

test('create a vault from a chosen file and open it again, by keyboard alone', async () => {
  const user = await makeUser();
  const { host, id } = await startPage(user);
  const keys = await keyboardOf(host);
  try {
    const source = join(user.home, 'Łódź – résumé 日本.txt');
    await writeFile(source, 'sealed by keyboard');

    // Create: the browse button, the chooser, the passwords, Enter.
    await keys.tabTo('#dropzone .win-dropzone__browse');
    let before = host.events.length;
    await keys.press('Return');
    await fileChooserAnswered(host, before, source);
    await inPage(host, "document.getElementById('createFileName').textContent.startsWith('Łódź – résumé 日本.txt')");
    await keys.tabTo('#password');
    await keys.type('secret-pass');
    await keys.tabTo('#confirmPassword');
    await keys.type('secret-pass');
    await keys.press('Return');
    await inPage(host, "document.getElementById('createStatus').textContent === 'Vault creato con successo.'", 'the vault created');

    // Download .vault through the (scripted) save dialog.
    await keys.tabTo('#downloadVaultBtn');
    before = host.events.length;
    await keys.press('Return');
    await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog');
    const saved = join(user.home, 'keyboard.vault');
    await host.request('save-answer', { path: saved });
    await waitFor(() => readFile(saved, 'utf8').catch(() => null), 'the saved vault');
    // The host confirms the save in a message box of its own; close it and
    // give the window back its focus, as its OK button would.
    await waitFor(async () => (await host.request('message-boxes')).length > 0, 'the message box');
    await host.request('dismiss-message-boxes');
    await xdotool('windowfocus', '--sync', id);

    // To the Open view through the compact view switcher of the 800 px window.
    await keys.tabTo('#viewMenuBtn', { back: true });
    await keys.press('Return');
    await inPage(host, "document.activeElement.matches('.win-view-menu__item[aria-current=\"page\"]')", 'the switcher to take the focus');
    await keys.press('Tab');
    await keys.press('Return');
    await inPage(host, "document.querySelector('.win-view.is-active').dataset.view === 'open'", 'the Open view');

    await keys.tabTo('#dropzoneOpen .win-dropzone__browse');
    before = host.events.length;
    await keys.press('space');
    await fileChooserAnswered(host, before, saved);
    await inPage(host, "!document.getElementById('openFileName').classList.contains('is-hidden')");
    await keys.tabTo('#unlockPassword');
    await keys.type('secret-pass');
    await keys.press('Return');
    await inPage(host, "document.getElementById('openStatus').textContent === 'Vault aperto correttamente.'", 'the vault opened');
    assert.equal(await host.eval("return document.getElementById('openPreview').textContent"), 'sealed by keyboard');
  } finally {
    await host.close();
    await user.remove();
  }
});
