// `cmake --install` into a throwaway prefix: the executable, a valid desktop
// file and AppStream metainfo, the padlock icons at every hicolor size plus
// scalable and symbolic ones drawn from the same shapes, the manual page and
// the licence notices; the installed program starts on its own and its window
// belongs to the desktop file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { access, constants, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { launch, makeUser, ROOT, waitFor } from './support/host.mjs';
import {
  APP_ID,
  HICOLOR_SIZES,
  VAULT_TYPE,
  desktopEntry,
  installPrefix,
  run,
  velmoraWindows,
} from './support/desktop.mjs';
import { readPng } from './support/png.mjs';

// The paints of the padlock and where each shows, as fractions of the side.
const PAINTS = { g: [0xf2, 0xc1, 0x4e], b: [0x1f, 0x4e, 0x5f], f: [0x2a, 0x7f, 0x8f], k: [0x12, 0x1e, 0x26] };
const PROBES = [
  { x: 0.02, y: 0.02, paint: '.' },
  { x: 0.97, y: 0.97, paint: '.' },
  { x: 0.5, y: 0.25, paint: '.' },
  { x: 0.5, y: 0.09, paint: 'g' },
  { x: 0.28, y: 0.25, paint: 'g' },
  { x: 0.25, y: 0.7, paint: 'f' },
  { x: 0.5, y: 0.75, paint: 'k' },
  { x: 0.5, y: 0.91, paint: 'b' },
];

function pixel(png, x, y) {
  const at = (y * png.width + x) * 4;
  return png.rgba.subarray(at, at + 4);
}

function paintOf(p) {
  if (p[3] < 128) return '.';
  let best = '?';
  let distance = Infinity;
  for (const [name, rgb] of Object.entries(PAINTS)) {
    const d = rgb.reduce((sum, c, i) => sum + (c - p[i]) ** 2, 0);
    if (d < distance) [best, distance] = [name, d];
  }
  return best;
}

const paintAt = (png, fx, fy) => paintOf(pixel(png, Math.floor(fx * png.width), Math.floor(fy * png.height)));

// Share of the pixels where `differ(a, b)` holds, over two images of one size.
function shareDiffering(a, b, differ) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  let count = 0;
  for (let y = 0; y < a.height; y++)
    for (let x = 0; x < a.width; x++) if (differ(pixel(a, x, y), pixel(b, x, y))) count++;
  return count / (a.width * a.height);
}

async function rasterise(svg, size, out) {
  await run('rsvg-convert', ['-w', String(size), '-h', String(size), svg, '-o', out]);
  return readPng(out);
}

let install;
const inPrefix = (...parts) => join(install.prefix, ...parts);
const icon = (dir, name = `${APP_ID}.png`) => inPrefix('share', 'icons', 'hicolor', dir, 'apps', name);
test.before(async () => {
  install = await installPrefix();
});
test.after(() => install.remove());

test('the executable, the desktop file, the metainfo, the media type, the icons, the manual page and the notices land in the prefix', async () => {
  for (const program of ['velmora', 'velmora-cli']) {
    const binary = inPrefix('bin', program);
    await access(binary, constants.X_OK);
    assert.ok((await stat(binary)).size > 0);
  }
  for (const file of [
    ['share', 'man', 'man1', 'velmora-cli.1.gz'],
    ['share', 'nemo', 'actions', 'velmora-seal.nemo_action'],
    ['share', 'nemo', 'actions', 'velmora-open.nemo_action'],
    ['share', 'file-manager', 'actions', 'velmora-seal.desktop'],
    ['share', 'file-manager', 'actions', 'velmora-open.desktop'],
    ['share', 'kio', 'servicemenus', 'velmora-seal.desktop'],
    ['share', 'kio', 'servicemenus', 'velmora-open.desktop'],
    ['share', 'nautilus-python', 'extensions', 'velmora.py'],
    ['share', 'doc', 'velmora', 'thunar-uca.xml'],
    ['share', 'applications', `${APP_ID}.desktop`],
    ['share', 'metainfo', `${APP_ID}.metainfo.xml`],
    ['share', 'mime', 'packages', `${APP_ID}.xml`],
    ['share', 'man', 'man1', 'velmora.1.gz'],
    ['share', 'doc', 'velmora', 'LICENSE'],
    ['share', 'doc', 'velmora', 'THIRD-PARTY-NOTICES'],
  ])
    await access(inPrefix(...file));
  for (const size of HICOLOR_SIZES) await access(icon(`${size}x${size}`));
  await access(icon('scalable', `${APP_ID}.svg`));
  await access(icon('symbolic', `${APP_ID}-symbolic.svg`));
  // Debian's copyright file and changelog belong to the package only.
  for (const name of ['copyright', 'changelog.Debian.gz']) {
    await assert.rejects(access(inPrefix('share', 'doc', 'velmora', name)), { code: 'ENOENT' });
  }
});

test('the desktop file validates, starts the installed program with files and links, and claims the vault type and velmora: links', async () => {
  const file = inPrefix('share', 'applications', `${APP_ID}.desktop`);
  // desktop-file-validate exits non-zero on errors and prints warnings and hints; we want neither.
  const { stdout, stderr } = await run('desktop-file-validate', [file]);
  assert.equal((stdout + stderr).trim(), '');
  const entry = desktopEntry(await readFile(file, 'utf8'));
  assert.equal(entry.Type, 'Application');
  assert.equal(entry.Name, 'Velmora');
  assert.equal(entry.Exec, 'velmora %U');
  assert.equal(entry.Icon, APP_ID);
  assert.deepEqual(entry.MimeType.split(';').filter(Boolean).sort(), [VAULT_TYPE, 'x-scheme-handler/velmora']);
  await access(inPrefix('bin', entry.Exec.split(' ')[0]), constants.X_OK);
});

test('the AppStream metainfo validates and describes the installed desktop file, release and media type', async () => {
  const file = inPrefix('share', 'metainfo', `${APP_ID}.metainfo.xml`);
  const { stdout } = await run('appstreamcli', ['validate', '--pedantic', '--no-net', file]);
  assert.match(stdout, /Validation was successful/);
  assert.doesNotMatch(stdout, /^\s*[WEI]:/m);
  // The metainfo, desktop file and icons together, as a software centre reads them.
  const tree = await run('appstreamcli', ['validate-tree', '--no-net', install.prefix]);
  assert.match(tree.stdout, /Validation was successful/);
  const xml = await readFile(file, 'utf8');
  assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
  assert.match(xml, new RegExp(`<mediatype>${VAULT_TYPE}</mediatype>`));
  assert.match(xml, /<release version="0\.1\.0" date="\d{4}-\d\d-\d\d">/);
  assert.match(xml, /<content_rating type="oars-1\.1"\s*\/?>/);
});

for (const size of HICOLOR_SIZES) {
  test(`the ${size} x ${size} icon is an RGBA padlock of that size`, async () => {
    const png = await readPng(icon(`${size}x${size}`));
    assert.deepEqual(
      { width: png.width, height: png.height, bitDepth: png.bitDepth, colourType: png.colourType },
      { width: size, height: size, bitDepth: 8, colourType: 6 },
    );
    const seen = PROBES.map((p) => paintAt(png, p.x, p.y));
    assert.deepEqual(
      seen,
      PROBES.map((p) => p.paint),
    );
  });
}

test('the scalable icon draws the padlock of the PNG icons, and the symbolic icon its outline with the keyhole cut out', async () => {
  const drawn = await readPng(icon('256x256'));
  const scalable = await rasterise(icon('scalable', `${APP_ID}.svg`), 256, inPrefix('scalable-256.png'));
  // Anti-aliasing may differ along the edges; a moved or recoloured shape would not.
  const premultiplied = (p) => [0, 1, 2].map((i) => (p[i] * p[3]) / 255).concat(p[3]);
  const far = (a, b) => premultiplied(a).some((v, i) => Math.abs(v - premultiplied(b)[i]) > 48);
  assert.ok(shareDiffering(scalable, drawn, far) < 0.002, 'scalable icon differs from the drawn padlock');
  assert.deepEqual(
    PROBES.map((p) => paintAt(scalable, p.x, p.y)),
    PROBES.map((p) => p.paint),
  );

  const symbolic = await rasterise(icon('symbolic', `${APP_ID}-symbolic.svg`), 256, inPrefix('symbolic-256.png'));
  const solid = (p) => !['.', 'k'].includes(paintOf(p));
  assert.ok(
    shareDiffering(symbolic, drawn, (s, d) => s[3] >= 128 !== solid(d)) < 0.01,
    'symbolic outline differs from the padlock',
  );
  const colours = new Set();
  for (let i = 0; i < symbolic.rgba.length; i += 4)
    if (symbolic.rgba[i + 3] === 255) colours.add(symbolic.rgba.subarray(i, i + 3).join());
  assert.equal(colours.size, 1, 'a symbolic icon has one colour');
});

test('the manual page renders without warnings and documents the arguments and options', async () => {
  const page = inPrefix('share', 'man', 'man1', 'velmora.1.gz');
  const { stdout, stderr } = await run('man', ['--warnings', '-l', page], {
    env: { ...process.env, MANWIDTH: '80', MAN_KEEP_FORMATTING: '' },
  });
  assert.equal(stderr.trim(), '');
  // man's overstrike (character, backspace, character) is how it marks bold text
  // eslint-disable-next-line no-control-regex
  const text = stdout.replace(/.\u0008/g, '');
  for (const words of [
    '--help',
    '--version',
    'FILE.vault',
    'velmora://app/index.html?v=ID',
    'status 2',
    'NAME',
    'SYNOPSIS',
  ]) {
    assert.ok(text.includes(words), `the manual page lacks ${words}`);
  }
});

test("velmora-cli's manual page renders without warnings and documents every command, option and exit status its help names", async () => {
  const page = inPrefix('share', 'man', 'man1', 'velmora-cli.1.gz');
  const { stdout, stderr } = await run('man', ['--warnings', '-l', page], {
    env: { ...process.env, MANWIDTH: '80', MAN_KEEP_FORMATTING: '' },
  });
  assert.equal(stderr.trim(), '');
  // eslint-disable-next-line no-control-regex
  const text = stdout.replace(/.\u0008/g, '').replace(/\u2010/g, '-');
  const cli = inPrefix('bin', 'velmora-cli');
  const named = new Set(['seal', 'open', 'info', 'help']);
  for (const topic of ['', 'seal', 'open', 'info']) {
    const help = (await run(cli, topic ? ['help', topic] : ['help'], { env: { ...process.env, LANG: 'C' } })).stdout;
    for (const [option] of help.matchAll(/--[a-z][a-z-]+/g)) named.add(option);
  }
  assert.ok(named.size > 12, [...named].join(' '));
  for (const words of [...named, 'EXIT STATUS', 'counted-in-app', 'wrong-password', 'cancelled', 'SIGINT']) {
    assert.ok(text.includes(words), `the manual page lacks ${words}`);
  }
  for (const status of ['0', '1', '2'])
    assert.match(text, new RegExp(`^ {7}${status}\\s`, 'm'), `exit status ${status}`);
});

test('the file-manager entries run the installed program with the file, Seal through --create', async () => {
  const read = (...parts) => readFile(inPrefix('share', ...parts), 'utf8');
  const keys = (text) =>
    Object.fromEntries([...text.matchAll(/^([A-Za-z-]+(?:\[it\])?)=(.*)$/gm)].map((m) => [m[1], m[2]]));
  const cases = [
    [['nemo', 'actions', 'velmora-seal.nemo_action'], 'velmora --create -- %F', 'Sigilla con Velmora'],
    [['nemo', 'actions', 'velmora-open.nemo_action'], 'velmora -- %F', 'Apri con Velmora'],
    [['file-manager', 'actions', 'velmora-seal.desktop'], 'velmora --create -- %f', 'Sigilla con Velmora'],
    [['file-manager', 'actions', 'velmora-open.desktop'], 'velmora -- %f', 'Apri con Velmora'],
    [['kio', 'servicemenus', 'velmora-seal.desktop'], 'velmora --create -- %f', 'Sigilla con Velmora'],
    [['kio', 'servicemenus', 'velmora-open.desktop'], 'velmora -- %f', 'Apri con Velmora'],
  ];
  for (const [parts, exec, italian] of cases) {
    const entry = keys(await read(...parts));
    assert.equal(entry.Exec, exec, parts.join('/'));
    assert.equal(entry['Name[it]'], italian, parts.join('/'));
    await access(inPrefix('bin', exec.split(' ')[0]), constants.X_OK);
  }
  // The Nautilus extension's choice of entries, with stand-ins for Nautilus's objects.
  const probe = `
import importlib.util, json, sys, types
gi = types.ModuleType('gi'); repo = types.ModuleType('gi.repository')
class GBase: pass
class Provider: pass
repo.GObject = types.SimpleNamespace(GObject=GBase); repo.Nautilus = types.SimpleNamespace(MenuProvider=Provider)
gi.repository = repo; sys.modules['gi'] = gi; sys.modules['gi.repository'] = repo
spec = importlib.util.spec_from_file_location('velmora_menu', sys.argv[1]); menu = importlib.util.module_from_spec(spec)
spec.loader.exec_module(menu)
class File:
    def __init__(self, path, folder=False, scheme='file'): self.path, self.folder, self.scheme = path, folder, scheme
    def get_uri_scheme(self): return self.scheme
    def is_directory(self): return self.folder
    def get_location(self): return types.SimpleNamespace(get_path=lambda: self.path)
    def is_mime_type(self, t): return False
make = lambda name, label, args: [label, args]
print(json.dumps([menu.entries_for(files, make) for files in (
    [File('/d/a.txt')], [File('/d/K.VAULT')], [File('/d', folder=True)],
    [File('/d/a.txt'), File('/d/b.txt')], [File('/d/a.txt', scheme='sftp')])]))`;
  const { stdout } = await run(
    '/usr/bin/python3',
    ['-c', probe, inPrefix('share', 'nautilus-python', 'extensions', 'velmora.py')],
    {
      env: { ...process.env, LANG: 'C', LANGUAGE: '', LC_ALL: '' },
    },
  );
  assert.deepEqual(JSON.parse(stdout), [
    [['Seal with Velmora', ['--create', '--', '/d/a.txt']]],
    [
      ['Open with Velmora', ['--', '/d/K.VAULT']],
      ['Seal with Velmora', ['--create', '--', '/d/K.VAULT']],
    ],
    [],
    [],
    [],
  ]);
});

test('the notices carry the licence text of every bundled work, taken from its package', async () => {
  const notices = await readFile(inPrefix('share', 'doc', 'velmora', 'THIRD-PARTY-NOTICES'), 'utf8');
  assert.ok(notices.includes((await readFile(join(ROOT, 'LICENSE'), 'utf8')).trim()));
  for (const pkg of [
    'jspdf',
    '@noble/ciphers',
    '@fontsource/inter',
    'pako',
    'bip39',
    '@zxcvbn-ts/dictionary-compression',
  ]) {
    const text = (await readFile(join(ROOT, 'node_modules', pkg, 'LICENSE'), 'utf8')).trim();
    assert.ok(notices.includes(text), `${pkg}'s licence is missing`);
  }
  // Debian's copyright files are reflowed there; compare their wording.
  const words = (s) => s.replace(/^ \.$/gm, '').replace(/\s+/g, ' ').trim();
  for (const [pkg, opening] of [
    ['fonts-dejavu-core', 'Permission is hereby granted, free of charge, to any person obtaining a copy of the fonts'],
    [
      'nlohmann-json3-dev',
      'Permission is hereby granted, free of charge, to any person obtaining a copy of this software',
    ],
  ]) {
    const copyright = words(await readFile(`/usr/share/doc/${pkg}/copyright`, 'utf8'));
    const start = copyright.indexOf(opening);
    assert.ok(start >= 0);
    assert.ok(words(notices).includes(copyright.slice(start, start + 600)), `${pkg}'s licence is missing`);
  }
});

test('the installed program opens its window, which the desktop file claims', async () => {
  const entry = desktopEntry(await readFile(inPrefix('share', 'applications', `${APP_ID}.desktop`), 'utf8'));
  const user = await makeUser();
  const app = launch(inPrefix('bin', 'velmora'), user);
  try {
    const [id] = await waitFor(async () => {
      const ids = await velmoraWindows();
      return ids.length > 0 && ids;
    }, 'the window');
    const { stdout } = await run('xprop', ['-id', id, 'WM_CLASS']);
    const classes = [...stdout.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    assert.ok(
      classes.includes(entry.StartupWMClass),
      `WM_CLASS ${stdout.trim()} vs StartupWMClass=${entry.StartupWMClass}`,
    );
  } finally {
    app.child.kill('SIGTERM');
    await app.exited;
    await user.remove();
  }
});
