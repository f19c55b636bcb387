// Draws real recaps with jsPDF and reads them back with poppler's pdftotext.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { createPdfWriter } from './pdf-writer.js';
import { drawRecap } from './recap-layout.js';
import { fitsWinAnsi, singleLine } from './pdf-text-encoding.js';

const require = createRequire(import.meta.url);
const { jsPDF } = require('jspdf');
const FONT_DIR = '/usr/share/fonts/truetype/dejavu';
const fonts = () => readFileSync(join(FONT_DIR, 'DejaVuSans.ttf')).toString('base64');

function pdfText(doc) {
  const dir = mkdtempSync(join(tmpdir(), 'recap-'));
  try {
    const file = join(dir, 'r.pdf');
    writeFileSync(file, Buffer.from(doc.output('arraybuffer')));
    return {
      text: execFileSync('pdftotext', ['-layout', file, '-'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      }),
      fonts: execFileSync('pdffonts', [file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }),
      pages: Number(
        /Pages:\s+(\d+)/.exec(
          execFileSync('pdfinfo', [file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }),
        )[1],
      ),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const RECAP = {
  doc: {
    id: 'f0e1',
    fileName: 'Ελληνικά αρχεία.pdf',
    mimeType: 'application/pdf',
    size: 10,
    createdAt: '2026-03-12T13:21:05.000Z',
    expiresAt: null,
    maxOpens: 0,
    keyLength: 256,
  },
  password: 'pässwörd€',
  link: 'velmora://app/index.html?v=f0e1',
};
const OPTS = {
  pdfLang: 'it',
  subtitle: 'Genera un PDF con password, link e regole di apertura del vault.',
  formatBytes: () => '0.0 KB',
  formatDate: () => '12/3/2026, 14:21:05',
};

test('Italian accents print in Helvetica; a Greek name prints with the embedded fallback face', () => {
  const doc = new jsPDF({ orientation: 'portrait', unit: 'pt', format: 'a4' });
  drawRecap(createPdfWriter(doc, fonts), RECAP, OPTS);
  const { text, fonts: fontList, pages } = pdfText(doc);
  assert.equal(pages, 1);
  for (const expected of [
    'Vault Recap',
    'Scadenza massima consentita: 1 giorno.',
    'pässwörd€',
    'Ελληνικά αρχεία.pdf',
    'Nessuna',
    'Illimitate',
    'AES-256-GCM',
    'velmora://app/index.html?v=f0e1',
  ]) {
    assert.ok(text.includes(expected), `missing ${expected}`);
  }
  assert.match(fontList, /DejaVuSans\b/);
  assert.match(fontList, /Helvetica-Bold/);
});

test('a plain recap embeds no extra font', () => {
  const doc = new jsPDF({ unit: 'pt', format: 'a4' });
  drawRecap(createPdfWriter(doc, fonts), { ...RECAP, doc: { ...RECAP.doc, fileName: 'Relazione è.pdf' } }, OPTS);
  const { text, fonts: fontList } = pdfText(doc);
  assert.ok(text.includes('Relazione è.pdf'));
  assert.doesNotMatch(fontList, /DejaVu/);
});

test('without the fallback fonts, unprintable characters become "?" and lines stay single', () => {
  const doc = new jsPDF({ unit: 'pt', format: 'a4' });
  const writer = createPdfWriter(doc, () => null);
  writer.setFont('helvetica', 'normal');
  writer.text('Ωmega\nnext', 40, 40);
  const { text } = pdfText(doc);
  assert.ok(text.includes('?mega next'), text);
});

test('characters missing from the fallback face print as "?"', () => {
  const doc = new jsPDF({ unit: 'pt', format: 'a4' });
  const writer = createPdfWriter(doc, fonts);
  writer.setFont('helvetica', 'bold');
  writer.text('Δ 日本', 40, 40);
  assert.ok(pdfText(doc).text.includes('Δ ??'));
});

test('the WinAnsi test and line flattening', () => {
  const cases = [
    ['plain ASCII', true],
    ['è à ù € — “ ”', true],
    ['Ω', false],
    ['😀', false],
    ['\t', false],
  ];
  for (const [value, fits] of cases) assert.equal(fitsWinAnsi(value), fits, value);
  assert.equal(singleLine('a\r\nb\tc\u2028d'), 'a  b c d');
});
