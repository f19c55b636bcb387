// The Debian package, built from the build tree by CPack as the README says:
// its control fields, with library dependencies from dpkg-shlibdeps that
// cover every library the program links; its files and their owners and
// modes; lintian finds no error; and the program extracted from it is
// stripped, starts and shows the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD_DIR, launch, makeUser, waitFor } from './support/host.mjs';
import { APP_ID, HICOLOR_SIZES, run, waitForPaintedPage, windowOfProcess } from './support/desktop.mjs';

let work;
let deb;
let fields;
test.before(async () => {
  work = await mkdtemp(join(tmpdir(), 'velmora-deb-'));
  await run('cpack', ['-G', 'DEB', '--config', join(BUILD_DIR, 'CPackConfig.cmake'), '-B', work], {
    maxBuffer: 1 << 24,
  });
  const debs = (await readdir(work)).filter((name) => name.endsWith('.deb'));
  assert.equal(debs.length, 1, debs.join(' '));
  deb = join(work, debs[0]);
  fields = Object.fromEntries(
    (await run('dpkg-deb', ['--field', deb])).stdout
      .split(/\n(?! )/)
      .filter(Boolean)
      .map((line) => [line.slice(0, line.indexOf(':')), line.slice(line.indexOf(':') + 1).trim()]),
  );
});
test.after(() => rm(work, { recursive: true, force: true }));

// Whether any file under `dir` contains `text`.
async function filesMention(dir, text) {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true }).catch(() => []);
  for (const e of entries.filter((entry) => entry.isFile())) {
    const bytes = await readFile(join(e.path ?? e.parentPath, e.name)).catch(() => Buffer.alloc(0));
    if (bytes.includes(text)) return true;
  }
  return false;
}

// "a (>= 1), b | c" → [{ name: 'a', version: '>= 1' }, ...] (first choice of each).
const relations = (text = '') =>
  text
    .split(',')
    .map((r) => r.trim())
    .filter(Boolean)
    .map((r) =>
      r
        .split('|')[0]
        .trim()
        .match(/^([^\s(]+)\s*(?:\(([^)]*)\))?/),
    )
    .map((m) => ({ name: m[1], version: m[2] }));

test('the control fields name the package, its version, its maintainer and its recommendations', async () => {
  const arch = (await run('dpkg', ['--print-architecture'])).stdout.trim();
  assert.equal(deb.split('/').at(-1), `velmora_0.1.0-1_${arch}.deb`);
  assert.equal(fields.Package, 'velmora');
  assert.equal(fields.Version, '0.1.0-1');
  assert.equal(fields.Architecture, arch);
  assert.equal(fields.Section, 'utils');
  assert.equal(fields.Priority, 'optional');
  assert.match(fields.Maintainer, /^[^<>]+ <[^@\s]+@[^>\s]+>$/);
  assert.match(fields.Description, /^seal files into password-protected vaults\n /);
  assert.ok(
    relations(fields.Recommends).some((r) => r.name === 'fonts-noto-cjk'),
    fields.Recommends,
  );
});

// Whether a library package states the minimum version its users depend on.
async function asksForAVersion(pkg) {
  const info = '/var/lib/dpkg/info';
  const own = (await readdir(info)).filter((f) => f.startsWith(`${pkg}.`) || f.startsWith(`${pkg}:`));
  if (own.some((f) => f.endsWith('.symbols'))) return true;
  const shlibs = own.find((f) => f.endsWith('.shlibs'));
  return shlibs !== undefined && /\(>=/.test(await readFile(join(info, shlibs), 'utf8'));
}

test('the dependencies come from dpkg-shlibdeps and cover every library the program links', async () => {
  const depends = relations(fields.Depends);
  const names = depends.map((r) => r.name);
  assert.ok(names.includes('libgl1-mesa-dri'), fields.Depends);
  // dpkg-shlibdeps writes a minimum version wherever the library's package
  // gives one (a symbols file, or a versioned shlibs entry); Debian's
  // libjavascriptcoregtk-6.0-1 gives neither.
  for (const r of depends.filter((d) => d.name !== 'libgl1-mesa-dri')) {
    if (await asksForAVersion(r.name)) assert.match(r.version ?? '', /^>= \S+$/, `${r.name} has no minimum version`);
  }
  const binary = join(BUILD_DIR, 'velmora');
  const needed = [
    ...(await run('readelf', ['-d', binary])).stdout.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g),
  ].map((m) => m[1]);
  const resolved = Object.fromEntries(
    [...(await run('ldd', [binary])).stdout.matchAll(/^\s*(\S+) => (\S+)/gm)].map((m) => [m[1], m[2]]),
  );
  assert.ok(needed.length > 3, needed.join(' '));
  // With merged /usr, ldd and dpkg may name a library by its other path: ask
  // for both at once (dpkg -S fails for the unknown one but lists the other).
  const paths = needed.map((soname) => resolved[soname]);
  const both = paths.flatMap((p) => [p, p.startsWith('/usr/') ? p.slice(4) : `/usr${p}`]);
  const { stdout } = await run('dpkg', ['-S', ...both]).catch((error) => error);
  const owners = Object.fromEntries(
    [...stdout.matchAll(/^([^:\s]+)(?::\S+)?: (\S+)$/gm)].map((m) => [m[2].replace(/^\/usr\//, '/'), m[1]]),
  );
  for (const [i, soname] of needed.entries()) {
    const pkg = owners[paths[i].replace(/^\/usr\//, '/')];
    assert.ok(pkg && names.includes(pkg), `${soname} (${pkg}) missing from Depends: ${fields.Depends}`);
  }
});

test('the package holds the programs, the desktop files, the file-manager entries, the icons, the manual page and the documents, owned by root with plain modes', async () => {
  const listing = (await run('dpkg-deb', ['--contents', deb], { maxBuffer: 1 << 24 })).stdout
    .trim()
    .split('\n')
    .map((line) => line.split(/\s+/))
    .map((f) => ({ mode: f[0], owner: f[1], path: f.at(-1).replace(/^\./, '') }));
  const paths = listing.map((e) => e.path);
  const expected = [
    '/usr/bin/velmora',
    '/usr/bin/velmora-cli',
    `/usr/share/applications/${APP_ID}.desktop`,
    `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
    `/usr/share/mime/packages/${APP_ID}.xml`,
    `/usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    `/usr/share/icons/hicolor/symbolic/apps/${APP_ID}-symbolic.svg`,
    ...HICOLOR_SIZES.map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
    '/usr/share/man/man1/velmora.1.gz',
    '/usr/share/man/man1/velmora-cli.1.gz',
    '/usr/share/nemo/actions/velmora-seal.nemo_action',
    '/usr/share/nemo/actions/velmora-open.nemo_action',
    '/usr/share/file-manager/actions/velmora-seal.desktop',
    '/usr/share/file-manager/actions/velmora-open.desktop',
    '/usr/share/kio/servicemenus/velmora-seal.desktop',
    '/usr/share/kio/servicemenus/velmora-open.desktop',
    '/usr/share/nautilus-python/extensions/velmora.py',
    '/usr/share/doc/velmora/copyright',
    '/usr/share/doc/velmora/changelog.Debian.gz',
    '/usr/share/doc/velmora/LICENSE',
    '/usr/share/doc/velmora/THIRD-PARTY-NOTICES',
    '/usr/share/lintian/overrides/velmora',
  ];
  for (const path of expected) assert.ok(paths.includes(path), `${path} is not in the package`);
  for (const e of listing) {
    assert.equal(e.owner, 'root/root', e.path);
    const want = e.mode.startsWith('d') || e.path.startsWith('/usr/bin/') ? /^[d-]rwxr-xr-x$/ : /^-rw-r--r--$/;
    assert.match(e.mode, want, e.path);
  }
});

test('lintian reports no error, and its pedantic run no hardening tag', async (t) => {
  const result = await run(
    'lintian',
    ['--fail-on', 'none', '--tag-display-limit', '0', '--display-info', '--pedantic', deb],
    { maxBuffer: 1 << 24 },
  );
  const tags = result.stdout.split('\n').filter((line) => /^[EWIPX]: /.test(line));
  for (const tag of tags) t.diagnostic(tag);
  assert.deepEqual(
    tags.filter((line) => line.startsWith('E: ')),
    [],
  );
  assert.deepEqual(
    tags.filter((line) => / hardening-/.test(line)),
    [],
  );
});

test("the programs extracted from the package are stripped and hardened, name the package's version in its changelog, starts and shows the page", async () => {
  const root = join(work, 'root');
  await run('dpkg-deb', ['-x', deb, root]);
  const binary = join(root, 'usr', 'bin', 'velmora');
  for (const program of ['velmora', 'velmora-cli']) {
    const path = join(root, 'usr', 'bin', program);
    const kind = (await run('file', ['-b', path])).stdout;
    assert.match(kind, /ELF .* executable|ELF .* shared object/, program);
    assert.match(kind, /, stripped/, program);
    // Fortified functions, stack protector, full RELRO, BIND_NOW and PIE, as
    // dpkg-buildflags asks; Debian 12's C runtime has no control-flow
    // protection note, so that check is not asked for.
    const checked = await run('hardening-check', ['--nocfprotection', path]).catch((error) => error);
    assert.equal(checked.code ?? 0, 0, `${program}: ${checked.stdout}`);
  }
  const cliVersion = await run(join(root, 'usr', 'bin', 'velmora-cli'), ['--version']);
  assert.equal(cliVersion.stdout, `velmora-cli ${fields.Version.replace(/-\d+$/, '')}\n`);
  const changelog = (
    await run('sh', [
      '-c',
      'gzip -dc "$1" > "$1.txt" && dpkg-parsechangelog -l "$1.txt" -S Version',
      'sh',
      join(root, 'usr', 'share', 'doc', 'velmora', 'changelog.Debian.gz'),
    ])
  ).stdout.trim();
  assert.equal(changelog, fields.Version);

  const user = await makeUser();
  const app = launch(binary, user);
  try {
    // A program that ends before it shows a window says why, instead of a timeout.
    const ended = app.exited.then(({ code, signal }) => {
      throw new Error(`the program ended (${code ?? signal}) before its window showed:\n${app.stderr()}`);
    });
    ended.catch(() => {}); // the race below hears of it; the kill at the end must not
    const id = await Promise.race([windowOfProcess(app.child.pid), ended]);
    await waitForPaintedPage(id, 'package-window');
    // The page's own script ran: its vault store opened its database in the profile.
    await waitFor(() => filesMention(join(user.data, APP_ID), 'VelmoraDB'), 'the vault store in the profile');
  } finally {
    app.child.kill('SIGTERM');
    await app.exited;
    await user.remove();
  }
});
