// The file managers' menu entries in real ones: Nemo (its action files) and
// Caja (caja-actions, the FileManager-Actions files), with the installed
// tree's files found where a package puts them (the prefix among the
// XDG data folders). Its context menu on a file offers "Seal with Velmora"
// (and, on a vault, "Open with Velmora"), read over AT-SPI as assistive
// technology reads it; choosing an entry runs the installed velmora, which
// hands the file to the running app, whose new window shows the right view
// with the file chosen. Also: velmora --create sends a vault to Create.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFile, mkdir, writeFile } from 'node:fs/promises';
import { basename, dirname, join } from 'node:path';
import { makeUser, startTestHost, launch, waitFor, PRODUCT_HOST, ROOT } from './support/host.mjs';
import { installPrefix, run } from './support/desktop.mjs';

const FROZEN_VAULT = join(ROOT, 'engine', 'fixtures', 'frozen', 'aes-128.vault');
const MENU = join(ROOT, 'tests', 'host', 'support', 'fm-menu.py');

let install;
let user;
let files;
before(async () => {
  install = await installPrefix();
  // As the package's triggers do: the vault type becomes known (Caja's Open entry asks for it).
  await run('update-mime-database', [join(install.share, 'mime')]);
  user = await makeUser();
  const dir = join(user.root, 'files');
  await mkdir(dir, { recursive: true });
  files = { note: join(dir, 'note ü.txt'), vault: join(dir, 'kept.vault') };
  await writeFile(files.note, 'sealed from the menu\n');
  await copyFile(FROZEN_VAULT, files.vault);
});
after(async () => {
  await install?.remove();
  await user?.remove();
});

const PAGE_STATE = `
  const chosen = (id) => document.getElementById(id).files[0]?.name ?? null;
  return {
    view: document.querySelector('.win-view.is-active')?.dataset.view,
    create: chosen('fileInput'),
    open: chosen('vaultInput'),
  };`;

async function stateOfWindow(host, index, check, what) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await host.eval(PAGE_STATE, index).catch(() => null);
        return last && check(last) && last;
      },
      what,
      30_000,
    );
  } catch (error) {
    error.message += `\nlast page state: ${JSON.stringify(last)}\n${host.stderr()}`;
    throw error;
  }
}

// A file manager showing `file`'s folder, with the installed tree as a
// system data folder and its programs first on PATH; accessibility on. Nemo
// selects the file it is given; Caja opens its folder, where typing the
// name's start selects it (see chooseFromMenu).
function startFileManager(manager, file, lang) {
  const env = {
    ...user.env,
    PATH: `${join(install.prefix, 'bin')}:${process.env.PATH}`,
    XDG_DATA_DIRS: `${install.share}:/usr/share`,
    GSETTINGS_BACKEND: 'memory',
    LANG: lang,
    LANGUAGE: '',
    LC_ALL: '',
  };
  delete env.NO_AT_BRIDGE;
  delete env.GTK_A11Y;
  const args = manager === 'nemo' ? ['--no-desktop', file] : ['--no-desktop', '--browser', dirname(file)];
  const child = spawn(manager, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  child.stderr.on('data', (chunk) => (said += chunk));
  const exited = new Promise((ok) => child.on('exit', ok));
  return { manager, file, child, exited, said: () => said };
}

async function managerWindow(pid) {
  return waitFor(async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ({
      stdout: '',
    }));
    return stdout.trim().split('\n').filter(Boolean).at(-1);
  }, 'the file manager window');
}

// Opens the context menu of the selection, lists its entries and chooses `entry`.
async function chooseFromMenu(fm, entry) {
  const id = await managerWindow(fm.child.pid);
  // The folder is read and the file selected a moment after the window shows.
  for (let attempt = 0; ; attempt++) {
    await run('xdotool', ['windowfocus', '--sync', id]);
    if (fm.manager === 'caja') {
      // Type-ahead selects the file; Escape closes the search and keeps the selection.
      await run('xdotool', ['type', '--window', id, basename(fm.file).slice(0, 4)]);
      await new Promise((ok) => setTimeout(ok, 500));
      await run('xdotool', ['key', '--window', id, 'Escape']);
    }
    await run('xdotool', ['key', '--window', id, 'shift+F10']);
    try {
      const { stdout } = await run('/usr/bin/python3', [MENU, String(fm.child.pid), entry], { timeout: 30_000 });
      return JSON.parse(stdout).entries;
    } catch (error) {
      if (attempt >= 2) {
        throw new Error(`${error.message}\n${error.stdout ?? ''}\n${fm.manager} said: ${fm.said()}`, { cause: error });
      }
      await run('xdotool', ['key', '--window', id, 'Escape']);
    }
  }
}

const CASES = [
  {
    what: 'a file: only Seal, which opens Create',
    file: () => files.note,
    lang: 'C.UTF-8',
    entry: 'Seal with Velmora',
    absent: 'Open with Velmora',
    view: 'create',
    name: 'note ü.txt',
  },
  {
    what: 'a vault: Open, which opens the Open view',
    file: () => files.vault,
    lang: 'C.UTF-8',
    entry: 'Open with Velmora',
    also: 'Seal with Velmora',
    view: 'open',
    name: 'kept.vault',
  },
  {
    what: 'a vault in Italian: Sigilla, which opens Create with the vault itself',
    file: () => files.vault,
    lang: 'it_IT.UTF-8',
    entry: 'Sigilla con Velmora',
    also: 'Apri con Velmora',
    view: 'create',
    name: 'kept.vault',
  },
];

for (const manager of ['nemo', 'caja']) {
  test(`${manager} offers the entries on the right files, and each starts the running app in the right view`, async () => {
    const owner = await startTestHost(user);
    try {
      let windows = 1;
      for (const c of CASES) {
        const fm = startFileManager(manager, c.file(), c.lang);
        try {
          const entries = await chooseFromMenu(fm, c.entry);
          assert.ok(entries.includes(c.entry), `${c.what}: ${entries.join(', ')}`);
          if (c.absent) assert.ok(!entries.includes(c.absent), `${c.what}: ${entries.join(', ')}`);
          if (c.also) assert.ok(entries.includes(c.also), `${c.what}: ${entries.join(', ')}`);
          await owner.loaded(windows);
          const state = await stateOfWindow(owner, windows, (s) => s[c.view], `${c.what}: the file chosen`);
          assert.equal(state.view, c.view, c.what);
          assert.equal(state[c.view], c.name, c.what);
          windows += 1;
        } finally {
          fm.child.kill('SIGTERM');
          await fm.exited;
        }
      }
    } finally {
      await owner.close();
    }
  });
}

test('velmora --create hands a vault to the running app for Create, not Open', async () => {
  const owner = await startTestHost(user);
  try {
    const start = launch(PRODUCT_HOST, user, { args: ['--create', files.vault] });
    assert.deepEqual(await start.exited, { code: 0, signal: null });
    await owner.loaded(1);
    const state = await stateOfWindow(owner, 1, (s) => s.create, 'the vault in Create');
    assert.deepEqual(state, { view: 'create', create: 'kept.vault', open: null });
  } finally {
    await owner.close();
  }
});
