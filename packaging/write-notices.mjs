// Writes the licence notices of everything the program carries inside it,
// from the licence files of the packages installed on the build machine:
//
//   node packaging/write-notices.mjs <folder>
//
// <folder>/THIRD-PARTY-NOTICES  plain text, installed with the program
// <folder>/copyright            the same facts in Debian's machine-readable form
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(process.argv[2] ?? join(root, 'build', 'packaging'));

// A Debian copyright file as paragraphs of fields; continuation lines keep
// their text, " ." stands for an empty line.
function parseDep5(text) {
  const paragraphs = [];
  let fields = null;
  let last = null;
  for (const line of text.split('\n')) {
    if (line.trim() === '') {
      fields = null;
      continue;
    }
    if (!fields) paragraphs.push((fields = {}));
    if (/^\s/.test(line) && last) {
      const piece = line.trim() === '.' ? '' : line.replace(/^ /, '');
      fields[last] += `\n${piece}`;
    } else {
      const at = line.indexOf(':');
      last = line.slice(0, at);
      fields[last] = line.slice(at + 1).trim();
    }
  }
  return paragraphs;
}

// A licence's full text from a copyright file: the paragraph (or Files
// paragraph) whose License field names it and carries the text.
function licenseText(paragraphs, name) {
  for (const p of paragraphs) {
    const value = p.License ?? '';
    const [first, ...rest] = value.split('\n');
    if (first.trim() === name && rest.join('\n').trim() !== '') return rest.join('\n').trim();
  }
  throw new Error(`no text of licence ${name}`);
}

// eslint-disable-next-line no-template-curly-in-string -- dpkg-query's own format, not a template
const debianVersion = (pkg) => execFileSync('dpkg-query', ['-W', '-f=${Version}', pkg], { encoding: 'utf8' });
const npmVersion = async (name) =>
  JSON.parse(await readFile(join(root, 'node_modules', name, 'package.json'), 'utf8')).version;
// Lines that state a copyright ("Copyright 2016 ...", "(c) 2010-2025 ..."),
// not the licence's own sentences about copyright.
const copyrightLines = (text) =>
  text
    .split('\n')
    .filter((l) => /^\s*(copyright\s+(\(c\)\s*)?\d|\(c\)\s*\d)/i.test(l))
    .map((l) => l.trim());
// Debian's short names, as a reader of the plain notices knows them.
const LICENCE_NAMES = {
  Expat: 'MIT',
  Zlib: 'zlib',
  'OFL-1.1': 'SIL Open Font License 1.1',
  'bitstream-vera': 'Bitstream Vera Fonts licence',
  ISC: 'ISC',
};

// The licence comments jsPDF's bundle carries for the parts it includes, as
// they stand in the file the UI document inlines.
async function jspdfBundleNotices() {
  const bundle = await readFile(join(root, 'node_modules', 'jspdf', 'dist', 'jspdf.umd.min.js'), 'utf8');
  const notices = [];
  for (const [comment] of bundle.matchAll(/\/\*[\s\S]*?\*\//g)) {
    if (!/@license/.test(comment)) continue;
    const lines = comment
      .replace(/^\/\*+!?/, '')
      .replace(/\*+\/$/, '')
      .split('\n')
      .map((l) => l.replace(/^\s*\* ?/, '').trimEnd());
    while (lines.length && lines[0].trim() === '') lines.shift();
    while (lines.length && lines.at(-1).trim() === '') lines.pop();
    const text = lines.join('\n');
    if (!notices.includes(text)) notices.push(text);
  }
  if (notices.length === 0) throw new Error('jsPDF bundle without licence comments');
  return notices;
}

async function components() {
  const fromNpm = async (name, file = 'LICENSE') => readFile(join(root, 'node_modules', name, file), 'utf8');
  const jspdfLicense = await fromNpm('jspdf');
  const jspdfNotices = await jspdfBundleNotices();
  const nobleLicense = await fromNpm('@noble/ciphers');
  const interLicense = await fromNpm('@fontsource/inter');
  const pakoLicense = await fromNpm('pako');
  // pako's port of zlib keeps zlib's licence in the head comment of its files.
  const pakoZlib = (await fromNpm('pako', 'lib/zlib/deflate.js'))
    .split('\n')
    .filter(
      (l, i, all) =>
        l.startsWith('//') &&
        all.slice(0, i).every((p) => p === '' || p.startsWith('//') || p.startsWith("'use strict'")),
    )
    .map((l) => l.replace(/^\/\/ ?/, ''))
    .join('\n')
    .trim();
  const dejavu = parseDep5(await readFile('/usr/share/doc/fonts-dejavu-core/copyright', 'utf8'));
  const json = parseDep5(await readFile('/usr/share/doc/nlohmann-json3-dev/copyright', 'utf8'));
  const dejavuFiles = dejavu.find((p) => p.Files === '*');
  // The library's own files, not its packaging, tests or tools.
  const jsonFiles = json.filter((p) => p.Files && !/^(debian|tests|tools)\//.test(p.Files));
  return [
    {
      name: 'jsPDF',
      version: await npmVersion('jspdf'),
      use: 'writes the PDF recap; its script is inlined in the UI document',
      files: 'node_modules/jspdf/*',
      licenses: [['Expat', jspdfLicense.trim()]],
      copyright: copyrightLines(jspdfLicense),
      extra: {
        heading: 'Notices carried by jspdf.umd.min.js for the parts it includes, as they stand in the file:',
        items: jspdfNotices,
      },
    },
    {
      name: 'pako',
      version: jspdfNotices.join('\n').match(/pako (\d+\.\d+\.\d+)/)?.[1] ?? '',
      use: "zlib compression of the PDF recap's streams, inside jsPDF's bundle (licence texts from the installed pako package)",
      files: 'node_modules/pako/*',
      licenses: [
        ['Expat', pakoLicense.trim()],
        ['Zlib', pakoZlib],
      ],
      copyright: [...copyrightLines(pakoZlib), ...copyrightLines(pakoLicense)],
    },
    {
      name: '@noble/ciphers',
      version: await npmVersion('@noble/ciphers'),
      use: 'AES-GCM where Web Crypto refuses a key length; bundled into the UI document',
      files: 'node_modules/@noble/ciphers/*',
      licenses: [['Expat', nobleLicense.trim()]],
      copyright: copyrightLines(nobleLicense),
    },
    {
      name: 'Inter (@fontsource/inter)',
      version: await npmVersion('@fontsource/inter'),
      use: 'the interface typeface; woff2 faces embedded in the UI document',
      files: 'node_modules/@fontsource/inter/*',
      licenses: [['OFL-1.1', interLicense.trim()]],
      copyright: copyrightLines(interLicense).map((l) => l.replace(/\s+\S+\.ttf:.*$/, '')),
    },
    {
      name: 'DejaVu Sans (Debian package fonts-dejavu-core)',
      version: debianVersion('fonts-dejavu-core'),
      use: "the PDF recap's font for text outside Latin-1; embedded in the UI document",
      files: 'usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
      licenses: [['bitstream-vera', licenseText(dejavu, 'bitstream-vera')]],
      copyright: dejavuFiles.Copyright.split('\n').map((l) => l.trim()),
    },
    {
      name: 'zxcvbn-ts (@zxcvbn-ts/core, -language-common, -language-en, -language-it, -dictionary-compression)',
      version: await npmVersion('@zxcvbn-ts/core'),
      use: "the password strength estimate in Create and its dictionaries; bundled into the UI document (the common dictionary's EFF word list is also the English passphrase generator's)",
      files: 'node_modules/@zxcvbn-ts/*',
      // The core and common packages declare MIT and carry no text: the project's MIT texts are these.
      licenses: [
        [
          'Expat',
          [
            (await fromNpm('@zxcvbn-ts/dictionary-compression')).trim(),
            (await fromNpm('@zxcvbn-ts/language-it', 'LICENSE.txt')).trim(),
          ].join('\n\n'),
        ],
      ],
      copyright: [
        ...copyrightLines(await fromNpm('@zxcvbn-ts/dictionary-compression')),
        ...copyrightLines(await fromNpm('@zxcvbn-ts/language-it', 'LICENSE.txt')),
      ],
      extra: {
        heading: 'Where the dictionaries come from, as the packages state it:',
        items: [
          (await fromNpm('@zxcvbn-ts/language-common', 'NOTICE.md')).trim(),
          (await fromNpm('@zxcvbn-ts/language-common', 'THIRD_PARTY_LICENSES.md')).trim(),
          (await fromNpm('@zxcvbn-ts/language-en', 'NOTICE.md')).trim(),
          (await fromNpm('@zxcvbn-ts/language-en', 'THIRD_PARTY_LICENSES.md')).trim(),
        ],
      },
    },
    {
      name: 'fastest-levenshtein',
      version: await npmVersion('fastest-levenshtein'),
      use: "edit distances inside zxcvbn-ts's estimate; bundled into the UI document",
      files: 'node_modules/fastest-levenshtein/*',
      licenses: [['Expat', (await fromNpm('fastest-levenshtein', 'LICENSE.md')).trim()]],
      copyright: copyrightLines(await fromNpm('fastest-levenshtein', 'LICENSE.md')),
    },
    {
      name: 'bip39 (its Italian word list)',
      version: await npmVersion('bip39'),
      use: "the Italian passphrase generator's 2,048 words (src/wordlists/italian.json); bundled into the UI document",
      files: 'node_modules/bip39/src/wordlists/italian.json',
      licenses: [['ISC', (await fromNpm('bip39')).trim()]],
      copyright: copyrightLines(await fromNpm('bip39')),
    },
    {
      name: 'JSON for Modern C++ (Debian package nlohmann-json3-dev)',
      version: debianVersion('nlohmann-json3-dev'),
      use: 'header-only JSON library compiled into the program',
      files: 'usr/include/nlohmann/*',
      licenses: [['Expat', licenseText(json, 'Expat')]],
      copyright: jsonFiles.flatMap((p) => p.Copyright.split('\n').map((l) => l.trim())),
    },
  ];
}

const rule = (c) => c.repeat(72);

function noticesText(own, parts) {
  const out = [
    'Velmora Desktop',
    rule('='),
    own.trim(),
    '',
    'Velmora carries the following third-party works inside its program file.',
  ];
  for (const p of parts) {
    out.push(
      '',
      '',
      rule('='),
      `${p.name} ${p.version}`,
      `Used for: ${p.use}`,
      `Licence: ${p.licenses.map(([name]) => LICENCE_NAMES[name]).join(' and ')}`,
    );
    for (const [, text] of p.licenses) out.push(rule('-'), text);
    if (p.extra) {
      out.push('', p.extra.heading);
      for (const item of p.extra.items) out.push('', rule('-'), item);
    }
  }
  return `${out.join('\n')}\n`;
}

// Continuation lines of a field: indented, empty lines as " .".
const fieldBody = (text) =>
  text
    .split('\n')
    .map((l) => (l.trim() === '' ? ' .' : ` ${l}`))
    .join('\n');

function copyrightFile(own, parts) {
  const ownHolder = copyrightLines(own)[0].replace(/^copyright\s*(\(c\))?\s*/i, '');
  const paragraphs = [
    [
      'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
      'Upstream-Name: Velmora Desktop',
      "Comment: The full notices of the works below, including those jsPDF's bundle\n carries for its parts, are in /usr/share/doc/velmora/THIRD-PARTY-NOTICES.",
    ].join('\n'),
    ['Files: *', `Copyright: ${ownHolder}`, 'License: Expat'].join('\n'),
  ];
  const texts = new Map([['Expat', own.slice(own.indexOf('Permission is hereby granted')).trim()]]);
  for (const p of parts) {
    const [first, ...more] = p.copyright;
    paragraphs.push(
      [
        `Files: ${p.files}`,
        `Copyright: ${first}${more.map((l) => `\n ${l}`).join('')}`,
        `License: ${p.licenses.map(([name]) => name).join(' and ')}`,
        `Comment: ${p.name} ${p.version}: ${p.use}.`,
      ].join('\n'),
    );
    for (const [name, text] of p.licenses) if (!texts.has(name)) texts.set(name, text);
  }
  for (const [name, text] of texts) paragraphs.push(`License: ${name}\n${fieldBody(text)}`);
  return `${paragraphs.join('\n\n')}\n`;
}

// Written beside the target and renamed, so a broken run leaves no half a file.
async function writeAtomically(path, text) {
  await writeFile(`${path}.tmp`, text);
  await rename(`${path}.tmp`, path);
}

async function main() {
  const own = await readFile(join(root, 'LICENSE'), 'utf8');
  const parts = await components();
  await mkdir(outDir, { recursive: true });
  await writeAtomically(join(outDir, 'THIRD-PARTY-NOTICES'), noticesText(own, parts));
  await writeAtomically(join(outDir, 'copyright'), copyrightFile(own, parts));
}

main().catch((error) => {
  console.error(`write-notices: ${error.message}`);
  process.exit(1);
});
