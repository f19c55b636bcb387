// The window's frame is the page's title bar, under a real window manager
// (openbox): no frame of the window manager's, a drag on the bar moves the
// window, a double click maximises and restores it, a right click shows the
// window menu, the three controls act on the window, and closing asks only
// while a job runs — by the page's close button and by the desktop's (Alt+F4).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, ROOT, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { run, velmoraWindows, waitForPaintedPage } from './support/desktop.mjs';
import { startWindowManager, windowGeometry, screenPoint } from './support/drag.mjs';

let wm;
before(async () => {
  wm = await startWindowManager();
});
after(() => wm?.stop());

const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));
const xdo = (...args) => run('xdotool', args.map(String));
const windowState = async (id) => (await run('xprop', ['-id', id, '_NET_WM_STATE'])).stdout;
// A click that minimises the window: pressed from the page's next turn, so
// the call that presses it has answered before the window is unmapped.
const clickLater = (host, selector) =>
  host.eval(`setTimeout(() => document.querySelector(${JSON.stringify(selector)}).click()); return true;`);
// A click that closes the window, pressed the same way. The window and its
// page can go before the call's reply is read, so the reply is not waited
// for: what counts is the process ending, which `ended` checks.
const clickToClose = (host, selector) => {
  clickLater(host, selector).catch(() => {});
};
const ended = (host) =>
  Promise.race([
    host.exited,
    new Promise((_, fail) => {
      setTimeout(() => fail(new Error(`the process did not end\n${host.stderr()}`)), 60_000).unref();
    }),
  ]);

async function startFramed() {
  const user = await makeUser();
  const host = await startAppHost(user);
  const [id] = await waitFor(async () => {
    const ids = await velmoraWindows();
    return ids.length > 0 && ids;
  }, 'the window');
  await waitForPaintedPage(id, 'window-frame-start');
  return { user, host, id };
}

test("one frame, the page's: drag moves, double click maximises and restores, right click shows the window menu", async () => {
  const { user, host, id } = await startFramed();
  try {
    // No frame of the window manager's: it is asked for none, and the page
    // fills the window but for GTK's resize border, 800 x 600 inside.
    const hints = (await run('xprop', ['-id', id, '_MOTIF_WM_HINTS'])).stdout.split('=')[1].split(',').map(Number);
    assert.ok((hints[0] & 2) === 2 && hints[2] === 0, `decorations asked for: ${hints}`);
    const { extents } = await run('xprop', ['-id', id, '_NET_FRAME_EXTENTS']).then(
      ({ stdout }) => ({ extents: stdout }),
      () => ({ extents: '' }),
    );
    assert.doesNotMatch(extents, /= [1-9]/, `the window manager draws a frame: ${extents}`);
    assert.deepEqual(await host.eval('return [innerWidth, innerHeight]'), [800, 600]);
    const start = await windowGeometry(id);
    const bar = await screenPoint(host, id, { selector: '.win-titlebar__spacer' });
    // The page's title bar is the window's top edge.
    assert.ok(bar.y - start.y < 40, `the title bar is ${bar.y - start.y} px below the window's top`);

    await xdo('mousemove', '--sync', bar.x, bar.y);
    await pause(100);
    await xdo('mousedown', 1);
    for (let i = 1; i <= 10; i++) {
      await xdo('mousemove', bar.x + 12 * i, bar.y + 6 * i);
      await pause(30);
    }
    await xdo('mouseup', 1);
    const moved = await waitFor(async () => {
      const now = await windowGeometry(id);
      return now.x === start.x + 120 && now.y === start.y + 60 && now;
    }, 'the window to follow the pointer by (120, 60)');
    assert.deepEqual([moved.width, moved.height], [start.width, start.height]);

    // A press on one of the bar's controls is that control's, never a move.
    const lang = await screenPoint(host, id, { selector: '#langSwitch' });
    await xdo('mousemove', '--sync', lang.x, lang.y);
    await xdo('mousedown', 1);
    for (let i = 1; i <= 5; i++) await xdo('mousemove', lang.x + 10 * i, lang.y + 10 * i);
    await xdo('mouseup', 1);
    await pause(300);
    assert.deepEqual(await windowGeometry(id), moved);

    const middle = await screenPoint(host, id, { selector: '.win-titlebar__spacer' });
    await xdo('mousemove', '--sync', middle.x, middle.y);
    await xdo('click', '--repeat', 2, '--delay', 80, 1);
    await waitFor(async () => (await host.request('windows'))[0].maximized, 'the window maximised');
    assert.match(await windowState(id), /_NET_WM_STATE_MAXIMIZED_VERT/);
    await run('import', ['-window', 'root', join(ROOT, 'tests', 'artifacts', 'window-frame-maximised.png')]);
    const top = await screenPoint(host, id, { selector: '.win-titlebar__spacer' });
    // Past the double-click time, or GDK counts the clicks on as a third and a fourth.
    await pause(500);
    await xdo('mousemove', '--sync', top.x, top.y);
    await xdo('click', '--repeat', 2, '--delay', 80, 1);
    await waitFor(async () => !(await host.request('windows'))[0].maximized, 'the window restored');

    // openbox shows no menu for a client's own title bar: the host shows its own.
    const again = await screenPoint(host, id, { selector: '.win-titlebar__spacer' });
    await xdo('mousemove', '--sync', again.x, again.y);
    await xdo('click', 3);
    const labels = await waitFor(async () => {
      const shown = await host.request('window-menu', { window: 0 });
      return shown.length > 0 && shown;
    }, 'the window menu');
    assert.deepEqual(labels, ['Massimizza', 'Riduci a icona', 'Chiudi']);
    await run('import', ['-window', 'root', join(ROOT, 'tests', 'artifacts', 'window-frame-menu.png')]);
    await xdo('key', 'Escape');
    await waitFor(async () => (await host.request('window-menu', { window: 0 })).length === 0, 'the menu to close');
    assert.equal(await host.eval("return document.querySelector('#modalRoot .win-modal') === null"), true);
  } finally {
    await host.close();
    await user.remove();
  }
});

test("the page's three controls: minimise, maximise and restore, close at once when nothing runs", async () => {
  const { user, host, id } = await startFramed();
  const { click } = pageSteps(() => host);
  try {
    await clickLater(host, '#winMinimize');
    await waitFor(async () => /_NET_WM_STATE_HIDDEN/.test(await windowState(id)), 'the window minimised');
    await xdo('windowactivate', '--sync', id);
    await waitFor(async () => !/_NET_WM_STATE_HIDDEN/.test(await windowState(id)), 'the window shown again');

    await click('#winMaximize');
    await waitFor(async () => (await host.request('windows'))[0].maximized, 'the window maximised');
    await click('#winMaximize');
    await waitFor(async () => !(await host.request('windows'))[0].maximized, 'the window restored');
    assert.deepEqual(await host.eval("return [...document.querySelectorAll('#toastRoot .win-toast')].length"), 0);

    clickToClose(host, '#winClose');
    assert.deepEqual(await ended(host), { code: 0, signal: null });
  } finally {
    host.kill();
    await user.remove();
  }
});

test('while a job runs, the close button and Alt+F4 ask first; Cancel keeps the window, Confirm closes it', async () => {
  const { user, host, id } = await startFramed();
  const { click, inPage, pickFile, typeInto } = pageSteps(() => host);
  try {
    const folder = join(user.root, 'out');
    await mkdir(folder);
    const source = join(user.home, 'relazione.txt');
    await writeFile(source, 'sealed while the window is asked to close');
    await pickFile('dropzone', 'fileInput', source);
    await typeInto('password', 'close-pass-1');
    await typeInto('confirmPassword', 'close-pass-1');
    await host.request('hold-vault-jobs', { hold: true });
    const before = host.events.length;
    await click('#createVaultBtn');
    await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog');
    await host.request('save-answer', { path: join(folder, 'relazione.vault') });
    await waitFor(async () => (await host.request('hold-vault-jobs', { hold: true })) === 1, 'the job to start');

    const question =
      "document.querySelector('#modalRoot .win-modal__title')?.textContent === \"Chiudere l'applicazione?\"";
    await click('#winClose');
    await inPage(question, 'the close question');
    await click('#modalCancelBtn');
    await inPage("document.querySelector('#modalRoot .win-modal') === null", 'the question gone');

    await xdo('windowactivate', '--sync', id);
    await xdo('key', '--clearmodifiers', 'alt+F4');
    await inPage(question, 'the close question after Alt+F4');
    await run('import', ['-window', 'root', join(ROOT, 'tests', 'artifacts', 'window-frame-close-asks.png')]);
    // Asked again while the question shows: still one question.
    await host.request('close', { window: 0 });
    await pause(300);
    assert.equal(await host.eval("return document.querySelectorAll('#modalRoot .win-modal').length"), 1);
    assert.equal((await host.request('windows')).length, 1);

    // Its last window gone, the process ends, the held job with it.
    clickToClose(host, '#modalConfirmBtn');
    await host.event({ event: 'closed', window: 0 });
    assert.deepEqual(await ended(host), { code: 0, signal: null });
  } finally {
    host.kill();
    await user.remove();
  }
});
