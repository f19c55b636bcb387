// Orca itself, started before and after the app, with what it says read from
// its debug log: Tab through the Create view names each control, a dialog is
// announced and its buttons named, and the password is never spoken as letters.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor, ROOT } from './support/host.mjs';
import { run, windowOfProcess } from './support/desktop.mjs';
import { startWindowManager } from './support/drag.mjs';

const ORCA_LOG = join(ROOT, 'tests', 'host', 'support', 'orca-log.py');
const { TRANSLATIONS } = await import('../../ui/i18n/translations.js');
const it = TRANSLATIONS.it;

let wm;
before(async () => {
  wm = await startWindowManager();
});
after(() => wm?.stop());

// Accessibility on, whatever the suite's environment turned off.
const A11Y_ON = { GTK_A11Y: undefined, NO_AT_BRIDGE: undefined };

async function startOrca(user, log) {
  // Speech goes through a speech-dispatcher Orca starts, in a runtime folder of its own.
  const runtime = join(user.root, 'run');
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const child = spawn('/usr/bin/python3', [ORCA_LOG, log, '-u', join(user.root, 'orca')], {
    env: { ...user.env, ...A11Y_ON, XDG_RUNTIME_DIR: runtime },
    stdio: 'ignore',
  });
  const exited = new Promise((ok) => child.on('exit', ok));
  return {
    said: async () =>
      [...(await readFile(log, 'utf8').catch(() => '')).matchAll(/SPEECH OUTPUT: '(.*?)' ?\{'established/g)].map(
        (m) => m[1],
      ),
    stop: async () => {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

async function press(orca, key, expect, what) {
  const before = (await orca.said()).length;
  await run('xdotool', ['key', key]);
  return waitFor(async () => {
    const fresh = (await orca.said()).slice(before);
    return fresh.some(expect) && fresh;
  }, what);
}

async function walkCreateAndDialog(order) {
  const user = await makeUser();
  const log = join(user.root, 'orca.log');
  let orca = null;
  let host = null;
  const heard = [];
  try {
    if (order === 'before') {
      orca = await startOrca(user, log);
      await waitFor(async () => (await orca.said()).includes('Screen reader on.'), 'Orca to start');
    }
    host = await startTestHost(user, { env: A11Y_ON });
    if (order === 'after') {
      orca = await startOrca(user, log);
      await waitFor(async () => (await orca.said()).includes('Screen reader on.'), 'Orca to start');
    }
    await waitFor(() => host.eval("return document.body.dataset.ready === 'true'"), 'the page to be ready');
    const id = await windowOfProcess(host.proc.child.pid);
    await run('xdotool', ['windowactivate', '--sync', id]);
    await waitFor(async () => (await orca.said()).some((s) => s.startsWith('velmora frame')), 'the window announced');

    const tab = async (name) => {
      heard.push(...(await press(orca, 'Tab', (s) => s.includes(name), `"${name}" spoken`)));
    };
    // The title bar, then the Create view's own controls.
    await tab(`${it['nav.views']} collapsed push button`);
    for (let i = 0; i < 5; i++) await press(orca, 'Tab', (s) => s.endsWith(' push button.'), 'the next button');
    await tab(`${it['create.dropBrowse']} push button`);
    await tab(`${it['create.password']} password text`);
    const typed = await press(orca, 'a', (s) => s === '•', 'the typed character');
    await run('xdotool', ['type', '--delay', '150', 'bc']);
    await new Promise((ok) => setTimeout(ok, 700));
    heard.push(...typed);
    await tab(`${it['field.reveal']} toggle button`);
    await tab(`${it['create.confirm']} password text`);

    // The window's close button asks first: its dialog is announced.
    await run('xdotool', ['key', 'shift+Tab']);
    await host.eval("document.getElementById('winClose').focus();");
    heard.push(...(await press(orca, 'Return', (s) => /dialog/.test(s), 'the dialog announced')));
    heard.push(...(await press(orca, 'Tab', (s) => / push button/.test(s), 'a button of the dialog')));
    await press(orca, 'Escape', () => true, 'the dialog closed');
    const all = await orca.said();
    return { heard, all };
  } finally {
    await orca?.stop();
    await host?.close();
    await user.remove();
  }
}

for (const order of ['before', 'after']) {
  test(`Orca started ${order} the app names the Create view's controls and a dialog, never the password's letters`, async () => {
    const { heard, all } = await walkCreateAndDialog(order);
    console.log(`Orca (${order}): ${JSON.stringify(heard)}`);
    assert.ok(heard.includes(`${it['create.password']} password text.`), 'the password field by name and role');
    assert.ok(
      heard.some((s) => s.includes(it['window.closeConfirmTitle']) && /dialog/.test(s)),
      'the dialog by its title',
    );
    assert.ok(
      heard.some((s) => s === `${it['modal.cancel']} push button.` || s === `${it['modal.confirm']} push button.`),
      'a button of the dialog',
    );
    // Nothing typed into a password field is spoken as itself.
    const letters = all.filter((s) => /^\s*[abc]\s*$/i.test(s));
    assert.deepEqual(letters, [], 'no typed letter spoken');
  });
}
