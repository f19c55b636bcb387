// Files and links from the desktop in the real host: files dragged from a
// GTK drag source onto the window (the host takes the drop; WebKitGTK gives
// the page's drop event no files), and files and share links named on the
// command line, at a cold start and handed to a running owner.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, writeFile, chmod } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, launch, waitFor, PRODUCT_HOST, ROOT } from './support/host.mjs';
import { run, windowOfProcess } from './support/desktop.mjs';
import { startWindowManager, dropFrom } from './support/drag.mjs';

const FROZEN_VAULT = join(ROOT, 'engine', 'fixtures', 'frozen', 'aes-128.vault');

let wm;
let user;
let files;

before(async () => {
  wm = await startWindowManager();
  user = await makeUser();
  const dir = join(user.root, 'files');
  await mkdir(join(dir, 'a folder'), { recursive: true });
  files = {
    dir,
    note: join(dir, 'note ü.txt'),
    second: join(dir, 'second.csv'),
    vault: join(dir, 'kept.vault'),
    folder: join(dir, 'a folder'),
    locked: join(dir, 'locked.txt'),
  };
  await writeFile(files.note, 'dropped from the desktop\n');
  await writeFile(files.second, 'a,b\n1,2\n');
  await copyFile(FROZEN_VAULT, files.vault);
  await writeFile(files.locked, 'secret');
  await chmod(files.locked, 0);
});

after(async () => {
  wm?.stop();
  await user?.remove();
});

// The page's view and the file each view's input holds, with its text.
const PAGE_STATE = `
  const chosen = async (id) => {
    const file = document.getElementById(id).files[0];
    return file ? { name: file.name, size: file.size, text: await file.text() } : null;
  };
  return {
    view: document.querySelector('.win-view.is-active')?.dataset.view,
    create: await chosen('fileInput'),
    open: await chosen('vaultInput'),
    toasts: [...document.querySelectorAll('.win-toast__text')].map((t) => t.textContent),
    overlay: document.getElementById('dragOverlay').classList.contains('is-active'),
  };`;

const show = (view) => `document.querySelector('.win-nav__item[data-view="${view}"]').click(); return true;`;

async function stateWhen(host, check, what) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await host.eval(PAGE_STATE);
        return check(last) && last;
      },
      what,
      20_000,
    );
  } catch (error) {
    error.message += `\nlast page state: ${JSON.stringify(last)}\n${host.stderr()}`;
    throw error;
  }
}

test('a file dragged from a GTK drag source onto the window ends in the Create view, chosen', async () => {
  const host = await startTestHost(user);
  try {
    const windowId = await windowOfProcess(host.proc.child.pid);
    await host.eval(show('filemanager'));
    await dropFrom(host, windowId, [files.note], { selector: '.win-view.is-active' });
    const state = await stateWhen(host, (s) => s.create, 'the dropped file in the Create view');
    assert.equal(state.view, 'create');
    assert.deepEqual(state.create, { name: 'note ü.txt', size: 25, text: 'dropped from the desktop\n' });
    assert.equal(state.overlay, false);
    // What the user sees: kept under tests/artifacts/ for a look by eye.
    await mkdir(join(ROOT, 'tests', 'artifacts'), { recursive: true });
    await run('import', ['-window', windowId, join(ROOT, 'tests', 'artifacts', 'drop-chosen.png')]);
  } finally {
    await host.close();
  }
});

test('two files dropped at once: outside the zones the first goes to Create; on the Open zone it keeps the first', async () => {
  const host = await startTestHost(user);
  try {
    const windowId = await windowOfProcess(host.proc.child.pid);
    await host.eval(show('activity'));
    await dropFrom(host, windowId, [files.second, files.note], { selector: '.win-view.is-active' });
    let state = await stateWhen(host, (s) => s.create, 'the first of two files in Create');
    assert.equal(state.view, 'create');
    assert.equal(state.create.name, 'second.csv');

    await host.eval(show('open'));
    await dropFrom(host, windowId, [files.vault, files.note], { selector: '#dropzoneOpen' });
    state = await stateWhen(host, (s) => s.open, 'the vault in the Open zone');
    assert.equal(state.view, 'open');
    assert.equal(state.open.name, 'kept.vault');
    assert.equal(state.create.name, 'second.csv', 'the Create view keeps its file');
  } finally {
    await host.close();
  }
});

test('a vault dropped outside the zones is imported into the File manager; text/uri-list and GNOME drops work too', async () => {
  const host = await startTestHost(user);
  try {
    const windowId = await windowOfProcess(host.proc.child.pid);
    await dropFrom(host, windowId, [files.vault], { x: 400, y: 30 }, { uriList: true });
    await waitFor(async () => {
      await host.eval(show('filemanager'));
      return host.eval(`return document.querySelectorAll('.win-fm-card').length === 1;`);
    }, 'the imported vault card');
    let state = await host.eval(PAGE_STATE);
    assert.equal(state.create, null);
    assert.equal(state.open, null);

    // GNOME's file manager's own format for the same files.
    await dropFrom(host, windowId, [files.second], { x: 400, y: 30 }, { gnomeCopied: true });
    state = await stateWhen(host, (s) => s.create, 'the file offered as x-special/gnome-copied-files');
    assert.equal(state.view, 'create');
    assert.equal(state.create.name, 'second.csv');
  } finally {
    await host.close();
  }
});

test('a dropped folder or unreadable file is refused with a message and changes nothing', async () => {
  const host = await startTestHost(user);
  try {
    const windowId = await windowOfProcess(host.proc.child.pid);
    await host.eval(show('activity'));
    const refused = process.getuid() === 0 ? [files.folder] : [files.folder, files.locked];
    await dropFrom(host, windowId, refused, { selector: '.win-view.is-active' });
    const state = await stateWhen(host, (s) => s.toasts.length >= refused.length, 'the refusal messages');
    assert.equal(state.view, 'activity');
    assert.equal(state.create, null);
    assert.ok(
      state.toasts.some((t) => /a folder|una cartella/.test(t)),
      state.toasts.join(' | '),
    );
  } finally {
    await host.close();
  }
});

test('velmora FILE.vault / velmora FILE / a share link at a cold start open the right view with the right file', async () => {
  const cases = [
    { args: [files.vault], view: 'open', input: 'open', name: 'kept.vault' },
    { args: [files.note], view: 'create', input: 'create', name: 'note ü.txt' },
    { args: [`file://${encodeURI(files.second)}`], view: 'create', input: 'create', name: 'second.csv' },
  ];
  for (const c of cases) {
    const host = await startTestHost(user, { args: c.args });
    try {
      const state = await stateWhen(host, (s) => s[c.input], `${c.args[0]} chosen`);
      assert.equal(state.view, c.view, c.args[0]);
      assert.equal(state[c.input].name, c.name);
    } finally {
      await host.close();
    }
  }
  const linked = await startTestHost(user, { args: ['velmora://app/index.html?v=not-stored-here'] });
  try {
    const [window] = await linked.request('windows');
    assert.equal(window.uri, 'velmora://app/index.html?v=not-stored-here');
    // Resolved as at start: this profile holds no such vault, and the page says so.
    const state = await stateWhen(linked, (s) => s.toasts.length > 0, 'the link resolved');
    assert.deepEqual(state.toasts, ['Il vault condiviso non è presente su questo dispositivo.']);
  } finally {
    await linked.close();
  }
});

test('with an owner running, a file or link argument opens a new window there; refused ones navigate nothing', async () => {
  const owner = await startTestHost(user);
  try {
    await owner.eval(show('activity'));
    const second = launch(PRODUCT_HOST, user, { args: [files.vault] });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await owner.loaded(1);
    const opened = await waitFor(async () => {
      const s = await owner.eval(PAGE_STATE, 1);
      return s.open && s;
    }, 'the vault chosen in window 1');
    const first = await owner.eval(PAGE_STATE, 0);
    assert.deepEqual([first.view, first.open], ['activity', null], 'the first window stays as it was');
    assert.equal(opened.view, 'open');
    assert.equal(opened.open.name, 'kept.vault');

    const linked = launch(PRODUCT_HOST, user, { args: ['velmora://app/index.html?v=abc'] });
    assert.deepEqual(await linked.exited, { code: 0, signal: null });
    await owner.loaded(2, '/index.html?v=abc');

    for (const refused of [
      'https://example.com/index.html?v=abc',
      'velmora://app/other.html?v=abc',
      files.folder,
      join(files.dir, 'absent.txt'),
    ]) {
      const before = await owner.request('windows');
      const start = launch(PRODUCT_HOST, user, { args: [refused] });
      assert.deepEqual(await start.exited, { code: 0, signal: null });
      assert.match(start.stderr(), /velmora: .*: (not a link|a folder|no such file)/);
      const after = await owner.request('windows');
      assert.deepEqual(
        after.map((w) => [w.window, w.uri]),
        before.map((w) => [w.window, w.uri]),
        refused,
      );
    }
  } finally {
    await owner.close();
  }
});

test('a refused argument at a cold start shows the start page with a message and nothing chosen', async () => {
  const host = await startTestHost(user, { args: [files.folder, 'mailto:someone@example.com'] });
  try {
    const [window] = await host.request('windows');
    assert.equal(window.uri, 'velmora://app/index.html');
    const state = await stateWhen(host, (s) => s.toasts.length >= 2, 'the refusal messages');
    assert.equal(state.view, 'create');
    assert.equal(state.create, null);
    assert.equal(state.open, null);
  } finally {
    await host.close();
  }
});
