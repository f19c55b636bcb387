import { test } from 'node:test';
import assert from 'node:assert/strict';
import { drawRecap, drawSections, recapSections, clipValue } from './recap-layout.js';
import { recapFileName } from './recap-file-name.js';

// Records every drawing call, with the font and colours in force at a text.
function recordingWriter() {
  const calls = [];
  const state = { font: null, size: null, fill: null, color: null, page: 1 };
  const texts = [];
  const rects = [];
  return {
    calls,
    texts,
    rects,
    setFillColor: (...rgb) => {
      state.fill = rgb;
      calls.push(['setFillColor', ...rgb]);
    },
    setTextColor: (...rgb) => {
      state.color = rgb;
      calls.push(['setTextColor', ...rgb]);
    },
    setFont: (name, style) => {
      state.font = `${name}/${style}`;
      calls.push(['setFont', name, style]);
    },
    setFontSize: (size) => {
      state.size = size;
      calls.push(['setFontSize', size]);
    },
    roundedRect: (...args) => {
      rects.push({ args, fill: state.fill, page: state.page });
      calls.push(['roundedRect', ...args]);
    },
    text: (value, x, y) => {
      texts.push({ value, x, y, font: state.font, size: state.size, color: state.color, page: state.page });
      calls.push(['text', value, x, y]);
    },
    addPage: () => {
      state.page += 1;
      calls.push(['addPage']);
    },
  };
}

const FORMAT = {
  formatBytes: (n) => `${n} B`,
  formatDate: (iso) => `D(${iso})`,
};
const RECAP = {
  doc: {
    id: '0f8fad5b-d9cb-469f-a165-70867728950e',
    fileName: 'report.pdf',
    mimeType: 'application/pdf',
    size: 2048,
    createdAt: '2026-03-12T13:21:05.000Z',
    expiresAt: '2026-03-13T13:00:00.000Z',
    maxOpens: 3,
    keyLength: 192,
  },
  password: 'correct horse',
  link: 'velmora://app/index.html?v=0f8fad5b-d9cb-469f-a165-70867728950e',
};

test('the page draws bands, headings and rows at their fixed places', () => {
  const pdf = recordingWriter();
  drawRecap(pdf, RECAP, { pdfLang: 'en', subtitle: 'SUB', ...FORMAT });
  const at = (value) => pdf.texts.find((t) => t.value === value);
  const expectText = [
    ['Vault Recap', 62, 96, 'helvetica/bold', 22, [255, 255, 255]],
    ['SUB', 62, 120, 'helvetica/normal', 11, [255, 255, 255]],
    ['Contains the vault password. Store this PDF safely.', 58, 202, 'helvetica/normal', 10, [154, 52, 18]],
    ['Maximum allowed expiration: 1 day.', 58, 216, 'helvetica/normal', 10, [154, 52, 18]],
    ['Protected file', 42, 245, 'helvetica/bold', 13, [17, 24, 39]],
    ['Security rules', 42, 409, 'helvetica/bold', 13, [17, 24, 39]],
    ['Access and sharing', 42, 573, 'helvetica/bold', 13, [17, 24, 39]],
  ];
  for (const [value, x, y, font, size, color] of expectText) {
    assert.deepEqual(at(value), { value, x, y, font, size, color, page: 1 }, value);
  }
  const rows = [
    ['Name', 'report.pdf'],
    ['Type', 'application/pdf'],
    ['Size', '2048 B'],
    ['Created', 'D(2026-03-12T13:21:05.000Z)'],
    ['Expiration', 'D(2026-03-13T13:00:00.000Z)'],
    ['Opens', '3 max'],
    ['Security', 'AES-192-GCM'],
    ['Vault ID', RECAP.doc.id],
    ['Password', 'correct horse'],
    ['Share link', RECAP.link],
  ];
  const cursors = [263, 297, 331, 365, 427, 461, 495, 529, 591, 625];
  rows.forEach(([label, value], i) => {
    const y = cursors[i];
    assert.deepEqual(at(label), {
      value: label,
      x: 52,
      y: y + 5,
      font: 'helvetica/bold',
      size: 9,
      color: [71, 85, 105],
      page: 1,
    });
    const valueText = pdf.texts.find((t) => t.x === 192 && t.y === y + 5);
    assert.deepEqual(valueText, {
      value,
      x: 192,
      y: y + 5,
      font: 'helvetica/normal',
      size: 9,
      color: [17, 24, 39],
      page: 1,
    });
  });
  const width = 595.28 - 84;
  assert.deepEqual(
    pdf.rects.map((r) => [r.args, r.fill]),
    [
      [
        [42, 60, width, 90, 12, 12, 'F'],
        [0, 120, 212],
      ],
      [
        [42, 180, width, 45, 8, 8, 'F'],
        [255, 247, 237],
      ],
      ...cursors.map((y) => [
        [42, y - 10, width, 28, 5, 5, 'F'],
        [248, 250, 252],
      ]),
    ],
  );
  assert.equal(pdf.texts.length, 7 + 20);
  assert.ok(!pdf.calls.some(([name]) => name === 'addPage'), 'ten rows fit on one page');
  assert.equal(pdf.rects.at(-1).args[1] + 28, 643);
});

test('labels and no-rule words follow the PDF language, values the formatters', () => {
  const bare = { ...RECAP, doc: { ...RECAP.doc, expiresAt: null, maxOpens: 0, fileName: '', mimeType: '' } };
  const cases = [
    [
      'it',
      ['Nome', 'vault'],
      ['Tipo', 'application/octet-stream'],
      ['Scadenza', 'Nessuna'],
      ['Aperture', 'Illimitate'],
      ['ID vault', RECAP.doc.id],
      ['Link condivisione', RECAP.link],
    ],
    [
      'en',
      ['Name', 'vault'],
      ['Type', 'application/octet-stream'],
      ['Expiration', 'None'],
      ['Opens', 'Unlimited'],
      ['Vault ID', RECAP.doc.id],
      ['Share link', RECAP.link],
    ],
    [
      'fr',
      ['Nome', 'vault'],
      ['Tipo', 'application/octet-stream'],
      ['Scadenza', 'Nessuna'],
      ['Aperture', 'Illimitate'],
      ['ID vault', RECAP.doc.id],
      ['Link condivisione', RECAP.link],
    ],
  ];
  for (const [pdfLang, ...pairs] of cases) {
    const rows = recapSections(bare, { pdfLang, ...FORMAT }).flatMap((s) => s.rows);
    for (const pair of pairs)
      assert.ok(
        rows.some((r) => r[0] === pair[0] && r[1] === pair[1]),
        `${pdfLang}: ${pair}`,
      );
  }
  const titles = (lang) => recapSections(bare, { pdfLang: lang, ...FORMAT }).map((s) => s.title);
  assert.deepEqual(titles('it'), ['File protetto', 'Regole di sicurezza', 'Accesso e condivisione']);
  assert.deepEqual(titles('en'), ['Protected file', 'Security rules', 'Access and sharing']);
});

test('values longer than 80 characters print their first 80 only', () => {
  const long = 'p'.repeat(79) + 'XYZ';
  const pdf = recordingWriter();
  drawRecap(pdf, { ...RECAP, password: long, link: 'L'.repeat(200) }, { pdfLang: 'it', subtitle: '', ...FORMAT });
  assert.equal(pdf.texts.find((t) => t.y === 596 && t.x === 192).value, 'p'.repeat(79) + 'X');
  assert.equal(pdf.texts.find((t) => t.y === 630 && t.x === 192).value, 'L'.repeat(80));
  // An astral character at the cut is kept whole, not split into half a pair.
  assert.equal(clipValue('a'.repeat(79) + '😀bc'), 'a'.repeat(79) + '😀');
  assert.equal(clipValue(undefined), '');
});

test('the share link is a link annotation over its printed value, to the whole link', () => {
  const pdf = recordingWriter();
  const links = [];
  pdf.link = (...args) => links.push(args);
  pdf.textWidth = (value) => value.length * 4;
  drawRecap(pdf, RECAP, { pdfLang: 'en', subtitle: '', ...FORMAT });
  // The row's value prints at (192, 630); the link covers it and nothing else.
  assert.deepEqual(links, [[192, 620, RECAP.link.length * 4, 14, RECAP.link]]);
  // A link longer than the line still links to all of it, over the line's width only.
  links.length = 0;
  const long = `velmora://app/index.html?v=${'a'.repeat(200)}`;
  drawRecap(pdf, { ...RECAP, link: long }, { pdfLang: 'en', subtitle: '', ...FORMAT });
  assert.deepEqual(links, [[192, 620, 80 * 4, 14, long]]);
});

test('a row whose cursor has passed 750 starts a new page at 50', () => {
  const pdf = recordingWriter();
  const sections = [
    {
      title: 'T',
      rows: [
        ['a', '1'],
        ['b', '2'],
        ['c', '3'],
      ],
    },
  ];
  const end = drawSections(pdf, sections, 732); // rows at 750 (not past it), then 784 -> new page
  const rows = pdf.texts.filter((t) => t.x === 52).map((t) => [t.value, t.y - 5, t.page]);
  assert.deepEqual(rows, [
    ['a', 750, 1],
    ['b', 50, 2],
    ['c', 84, 2],
  ]);
  assert.deepEqual(
    pdf.rects.map((r) => [r.args[1], r.page]),
    [
      [740, 1],
      [40, 2],
      [74, 2],
    ],
  );
  assert.equal(pdf.calls.filter(([name]) => name === 'addPage').length, 1);
  assert.equal(end, 84 + 34 + 10);
});

test('recap file names are sanitised, cut to 48 characters and suffixed', () => {
  const cases = [
    ['Relazione finale (bozza).docx', 'Relazione-finale-bozza-.docx-recap.pdf'],
    ['a'.repeat(60), `${'a'.repeat(48)}-recap.pdf`],
    ['', 'vault-recap.pdf'],
    [undefined, 'vault-recap.pdf'],
    ['été  2026.txt', '-t-2026.txt-recap.pdf'],
    ['Ελληνικά.pdf', '-.pdf-recap.pdf'],
    ['ok_name-1.2.tar.gz', 'ok_name-1.2.tar.gz-recap.pdf'],
    ['../../etc/passwd', '..-..-etc-passwd-recap.pdf'],
  ];
  for (const [name, expected] of cases) assert.equal(recapFileName(name), expected, String(name));
});
