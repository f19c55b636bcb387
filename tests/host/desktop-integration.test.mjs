// The installed application as the desktop finds it: with the prefix among
// the XDG data folders (system-wide) or as the user's own data folder (a
// per-user install), and the caches rebuilt as a distribution's triggers do,
// .vault files have the vault type (by name, and by content when the name
// says nothing), Velmora is the default handler of that type and of
// velmora: links, and xdg-open starts the installed program with the file or
// the link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { access, mkdtemp, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { makeUser, waitFor } from './support/host.mjs';
import { APP_ID, VAULT_TYPE, installPrefix, installedDesktopEnv, run, velmoraWindows } from './support/desktop.mjs';
import { referenceSeal } from '../../engine/fixtures/reference-vault.js';
import { serializeVault } from '../../engine/vault-format.js';

const DESKTOP_ID = `${APP_ID}.desktop`;
const doc = referenceSeal(Buffer.from('the sealed text\n'), 'secret-password', {
  fileName: 'note.txt',
  mimeType: 'text/plain',
});
const vaultText = serializeVault(doc);

// What each file holds and the type it must get.
const FILES = [
  { name: 'note.txt.vault', bytes: vaultText, vault: true },
  { name: 'EXPORT.VAULT', bytes: vaultText, vault: true },
  // No telling name: the content decides.
  { name: 'sealed', bytes: vaultText, vault: true },
  { name: 'sealed-bom', bytes: `\uFEFF${vaultText}`, vault: true },
  { name: 'sealed-indented', bytes: JSON.stringify(doc, null, 2), vault: true },
  { name: 'other-json', bytes: JSON.stringify({ version: 1, format: 'another-app', id: doc.id }), vault: false },
];

let install;
let files;
let user;
test.before(async () => {
  install = await installPrefix();
  await run('update-mime-database', [join(install.share, 'mime')]);
  await run('update-desktop-database', [join(install.share, 'applications')]);
  files = await mkdtemp(join(tmpdir(), 'velmora-files-'));
  for (const f of FILES) await writeFile(join(files, f.name), f.bytes);
  user = await makeUser();
});
test.after(async () => {
  await install?.remove();
  await rm(files, { recursive: true, force: true });
  await user?.remove();
});

// The desktop's view of the install.
const desktopEnv = (layout) => installedDesktopEnv(user, install, layout);

const LAYOUTS = [
  { layout: 'system', what: 'installed system-wide (prefix in XDG_DATA_DIRS)' },
  { layout: 'user', what: 'installed for one user (prefix share as XDG_DATA_HOME)' },
];

for (const { layout, what } of LAYOUTS) {
  test(`${what}: gio and xdg-mime give .vault files the vault type`, async () => {
    const env = desktopEnv(layout);
    await Promise.all(
      FILES.map(async (f) => {
        const path = join(files, f.name);
        const info = (await run('gio', ['info', '-a', 'standard::content-type', path], { env })).stdout;
        const gioType = info.match(/standard::content-type: (\S+)/)?.[1];
        // xdg-mime's generic path asks shared-mime-info through `mimetype`.
        const xdgType = (await run('xdg-mime', ['query', 'filetype', path], { env })).stdout.trim();
        for (const [tool, type] of [
          ['gio', gioType],
          ['xdg-mime', xdgType],
        ]) {
          if (f.vault) assert.equal(type, VAULT_TYPE, `${tool} on ${f.name}`);
          else assert.notEqual(type, VAULT_TYPE, `${tool} on ${f.name}`);
        }
      }),
    );
  });

  test(`${what}: Velmora is the default handler of the vault type and of velmora: links`, async () => {
    const env = desktopEnv(layout);
    for (const type of [VAULT_TYPE, 'x-scheme-handler/velmora']) {
      const { stdout } = await run('xdg-mime', ['query', 'default', type], { env });
      assert.equal(stdout.trim(), DESKTOP_ID, type);
      // GLib's own lookup, which GTK file managers and browsers use.
      const gio = (await run('gio', ['mime', type], { env })).stdout;
      assert.match(
        gio,
        new RegExp(`Registered applications:\\s*\\n\\s*${DESKTOP_ID.replaceAll('.', '\\.')}`),
        `${type}: ${gio}`,
      );
    }
    // The type is a kind of JSON, so JSON tools stay on offer for it.
    const subclasses = await readFile(join(install.share, 'mime', 'subclasses'), 'utf8');
    assert.match(subclasses, new RegExp(`^${VAULT_TYPE} application/json$`, 'm'));
  });
}

// xdg-open runs the desktop file's command: the installed program, found on
// PATH, with the file or link as its argument. Returns what the started
// process runs, once its window is up, and ends it.
async function openWith(target) {
  const opener = spawn('xdg-open', [target], { env: desktopEnv('system'), stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  opener.stderr.on('data', (chunk) => {
    said += chunk;
  });
  try {
    const id = await waitFor(async () => (await velmoraWindows())[0], 'a Velmora window').catch(async (error) => {
      // What xdg-open said and which programs it left running tell a wrong
      // handler from a slow start.
      const running = (await run('ps', ['-eo', 'pid,args']).catch(() => ({ stdout: '' }))).stdout
        .split('\n')
        .filter((line) => /velmora|xdg-open|gio/.test(line))
        .join('\n');
      throw new Error(`${error.message}\nxdg-open said: ${said}\nrunning:\n${running}`);
    });
    const pid = Number((await run('xdotool', ['getwindowpid', id])).stdout.trim());
    const args = (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').filter(Boolean);
    const exe = await readlink(`/proc/${pid}/exe`);
    process.kill(pid, 'SIGTERM');
    // The next start must not find this one still owning the profile.
    await waitFor(
      () =>
        access(`/proc/${pid}`).then(
          () => false,
          () => true,
        ),
      `process ${pid} to end`,
    );
    return { args, exe };
  } finally {
    if (opener.exitCode === null) opener.kill('SIGTERM');
  }
}

test('xdg-open on a .vault file starts the installed Velmora with that file', async () => {
  const path = join(files, 'note.txt.vault');
  const { args, exe } = await openWith(path);
  assert.equal(exe, join(install.prefix, 'bin', 'velmora'));
  assert.equal(args.length, 2, args.join(' '));
  assert.ok([path, pathToFileURL(path).href].includes(args[1]), args.join(' '));
});

test('xdg-open on a velmora: share link starts the installed Velmora with that link', async () => {
  const link = `velmora://app/index.html?v=${doc.id}`;
  const { args, exe } = await openWith(link);
  assert.equal(exe, join(install.prefix, 'bin', 'velmora'));
  assert.deepEqual(args.slice(1), [link]);
});
