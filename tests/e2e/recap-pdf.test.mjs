// The PDF Recap view and the PDF itself: the card and button follow the last
// created vault; the PDF's drawing calls are recorded on the real jsPDF in the
// page, and the produced file is read back with poppler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setupApp, tempDir } from '../support/browser.mjs';
import { typeExpiry } from './create-support.mjs';

let app;
let scratch;
before(async () => {
  app = await setupApp();
  scratch = await tempDir('velmora-recap-');
});
after(async () => {
  await app?.close();
  await scratch?.remove();
});

// Wraps the page's jsPDF so every drawing call of each document is recorded
// (with the font and size in force at each text) in window.__pdfCalls.
// The library is an inert block until the first PDF; the recorder evaluates
// it the same way so it can wrap the constructor beforehand.
const RECORD_PDF_CALLS = `
  window.__pdfCalls = [];
  if (!window.jspdf) {
    const script = document.createElement('script');
    script.textContent = document.getElementById('jspdfSource').textContent;
    document.head.append(script);
  }
  const Real = window.jspdf.jsPDF;
  window.jspdf.jsPDF = function RecordingJsPdf(...args) {
    const doc = new Real(...args);
    const calls = [];
    window.__pdfCalls.push({ args, calls });
    for (const name of ['setFillColor', 'setTextColor', 'setFont', 'setFontSize', 'roundedRect', 'text', 'addPage', 'save']) {
      const original = doc[name].bind(doc);
      doc[name] = (...callArgs) => {
        const entry = [name, ...callArgs];
        if (name === 'text') entry.push(doc.getFont().fontName, doc.getFontSize());
        calls.push(entry);
        return original(...callArgs);
      };
    }
    return doc;
  };
`;

async function appPage({ lang = 'en', pdfLang } = {}) {
  const { page, errors } = await app.newPage();
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate(
    ({ lang, pdfLang }) => {
      localStorage.setItem('vault-lang', lang);
      if (pdfLang) localStorage.setItem('vault-pdf-lang', pdfLang);
      else localStorage.removeItem('vault-pdf-lang');
    },
    { lang, pdfLang },
  );
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate(RECORD_PDF_CALLS);
  return { page, errors };
}

async function createVault(
  page,
  { name = 'note.txt', content = 'hello', password = 'secret-pass', opens, expiry } = {},
) {
  await page.click('.win-nav__item[data-view="create"]');
  await page.setInputFiles('#fileInput', { name, mimeType: 'text/plain', buffer: Buffer.from(content) });
  await page.fill('#password', password);
  await page.fill('#confirmPassword', password);
  if (opens !== undefined) await page.click(`.max-open-option[data-value="${opens}"]`);
  if (expiry) await typeExpiry(page, expiry);
  await page.click('#createVaultBtn');
  await page.waitForFunction(() => !document.getElementById('downloadRecapPdfBtn2').disabled);
  return page.evaluate(() => new URL(document.getElementById('shareLinkAside').textContent).searchParams.get('v'));
}

const cardState = (page) =>
  page.evaluate(() => ({
    ready: document.getElementById('pdfRecapCard').classList.contains('is-ready'),
    title: document.getElementById('pdfRecapFile').textContent,
    details: document.getElementById('pdfRecapDetails').textContent,
    disabled: document.getElementById('downloadRecapPdfBtn2').disabled,
  }));

async function downloadPdf(page, button = '#downloadRecapPdfBtn2') {
  if (button === '#downloadRecapPdfBtn2') await page.click('.win-nav__item[data-view="pdf"]');
  const download = page.waitForEvent('download');
  await page.click(button);
  const file = await download;
  const path = join(scratch.dir, `${Date.now()}-${Math.random().toString(36).slice(2)}.pdf`);
  await file.saveAs(path);
  const run = (tool, args, tail = []) =>
    execFileSync(tool, [...args, path, ...tail], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const calls = (await page.evaluate(() => window.__pdfCalls)).at(-1);
  return {
    name: file.suggestedFilename(),
    text: run('pdftotext', ['-layout'], ['-']),
    pages: Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', []))[1]),
    fonts: run('pdffonts', []),
    size: run('pdfinfo', []).match(/Page size:\s+([\d.]+ x [\d.]+)/)[1],
    calls,
  };
}

const texts = (calls) =>
  calls.calls.filter((c) => c[0] === 'text').map(([, value, x, y, font, size]) => ({ value, x, y, font, size }));

test('the card and its button follow the last created vault', async () => {
  const { page, errors } = await appPage({ lang: 'en' });
  assert.deepEqual(await cardState(page), {
    ready: false,
    title: 'Recap ready after creation',
    details: 'Create a vault to generate a PDF with password, link and opening rules.',
    disabled: true,
  });
  await createVault(page, { name: 'budget.xlsx', content: 'x'.repeat(1280) });
  assert.deepEqual(await cardState(page), {
    ready: true,
    title: 'PDF: budget.xlsx',
    details: '1.3 KB · None · Unlimited',
    disabled: false,
  });

  // With an open limit: the number and " max"; the language follows the interface.
  await createVault(page, { name: 'limited.txt', opens: 3 });
  assert.equal((await cardState(page)).details, '0.0 KB · None · 3 max');
  await page.click('#langSwitch');
  await page.waitForFunction(
    () => document.getElementById('pdfRecapDetails').textContent === '0.0 KB · Nessuna · 3 max',
  );
  assert.equal((await cardState(page)).title, 'PDF: limited.txt');

  // A press of Create that fails validation drops the recap.
  await page.fill('#confirmPassword', 'different');
  await page.click('#createVaultBtn');
  await page.waitForFunction(() => document.getElementById('downloadRecapPdfBtn2').disabled);
  assert.deepEqual(await cardState(page), {
    ready: false,
    title: 'Recap pronto dopo la creazione',
    details: 'Crea un vault per generare un PDF con password, link e regole di apertura.',
    disabled: true,
  });
  assert.deepEqual(errors, []);
});

test('the page drawn: places, fonts, colours, English labels, one A4 page', async () => {
  const { page } = await appPage({ lang: 'en', pdfLang: 'en' });
  const id = await createVault(page, { name: 'Relazione finale (bozza).docx', password: 'pässwörd-1', opens: 5 });
  const pdf = await downloadPdf(page);
  assert.equal(pdf.name, 'Relazione-finale-bozza-.docx-recap.pdf');
  assert.equal(pdf.pages, 1);
  assert.equal(pdf.size, '595.28 x 841.89');
  assert.deepEqual(pdf.calls.args, [{ orientation: 'portrait', unit: 'pt', format: 'a4' }]);
  const drawn = texts(pdf.calls);
  const link = await page.textContent('#shareLinkAside');
  const created = await page.evaluate(
    (vid) =>
      new Promise((resolve) => {
        indexedDB.open('VelmoraDB').onsuccess = (event) => {
          event.target.result.transaction('vaults').objectStore('vaults').get(vid).onsuccess = (e) =>
            resolve(e.target.result.createdAt);
        };
      }),
    id,
  );
  const createdText = await page.evaluate((iso) => new Date(iso).toLocaleString('en-US'), created);
  const expected = [
    ['Vault Recap', 62, 96, 'helvetica', 22],
    ['Generate a PDF with password, link and vault opening rules.', 62, 120, 'helvetica', 11],
    ['Contains the vault password. Store this PDF safely.', 58, 202, 'helvetica', 10],
    ['Maximum allowed expiration: 1 day.', 58, 216, 'helvetica', 10],
    ['Protected file', 42, 245, 'helvetica', 13],
    ['Name', 52, 268, 'helvetica', 9],
    ['Relazione finale (bozza).docx', 192, 268, 'helvetica', 9],
    ['Type', 52, 302, 'helvetica', 9],
    ['text/plain', 192, 302, 'helvetica', 9],
    ['Size', 52, 336, 'helvetica', 9],
    ['0.0 KB', 192, 336, 'helvetica', 9],
    ['Created', 52, 370, 'helvetica', 9],
    [createdText, 192, 370, 'helvetica', 9],
    ['Security rules', 42, 409, 'helvetica', 13],
    ['Expiration', 52, 432, 'helvetica', 9],
    ['None', 192, 432, 'helvetica', 9],
    ['Opens', 52, 466, 'helvetica', 9],
    ['5 max', 192, 466, 'helvetica', 9],
    ['Security', 52, 500, 'helvetica', 9],
    ['AES-256-GCM', 192, 500, 'helvetica', 9],
    ['Vault ID', 52, 534, 'helvetica', 9],
    [id, 192, 534, 'helvetica', 9],
    ['Access and sharing', 42, 573, 'helvetica', 13],
    ['Password', 52, 596, 'helvetica', 9],
    ['pässwörd-1', 192, 596, 'helvetica', 9],
    ['Share link', 52, 630, 'helvetica', 9],
    [link, 192, 630, 'helvetica', 9],
  ];
  assert.deepEqual(
    drawn,
    expected.map(([value, x, y, font, size]) => ({ value, x, y, font, size })),
  );
  const rects = pdf.calls.calls.filter((c) => c[0] === 'roundedRect').map((c) => c.slice(1));
  assert.deepEqual(rects[0], [42, 60, 511.28, 90, 12, 12, 'F']);
  assert.deepEqual(rects[1], [42, 180, 511.28, 45, 8, 8, 'F']);
  assert.deepEqual(
    rects.slice(2).map((r) => r[1]),
    [253, 287, 321, 355, 417, 451, 485, 519, 581, 615],
  );
  const fills = pdf.calls.calls.filter((c) => c[0] === 'setFillColor').map((c) => c.slice(1).join(','));
  assert.deepEqual([...new Set(fills)], ['0,120,212', '255,247,237', '248,250,252']);
  for (const line of ['Vault Recap', 'Protected file', 'pässwörd-1', 'Relazione finale (bozza).docx', '5 max', id]) {
    assert.ok(pdf.text.includes(line), `PDF text lacks ${line}`);
  }
  assert.ok(pdf.text.includes(link), 'the share link is printed whole');
});

test('an Italian interface with an English PDF: English words, Italian dates; and back', async () => {
  const { page } = await appPage({ lang: 'it', pdfLang: 'en' });
  assert.equal(await page.inputValue('#pdfLanguage'), 'en');
  const soon = await page.evaluate(() => {
    const d = new Date(Date.now() + 3 * 3600 * 1000);
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
  });
  await createVault(page, { name: 'nota.txt', expiry: soon });
  const english = await downloadPdf(page);
  const values = Object.fromEntries(
    texts(english.calls)
      .filter((t) => t.x === 52)
      .map((t) => [t.value, texts(english.calls).find((v) => v.x === 192 && v.y === t.y).value]),
  );
  assert.equal(values.Opens, 'Unlimited');
  assert.match(
    values.Expiration,
    /^\d{1,2}\/\d{1,2}\/\d{4}, \d{2}:\d{2}:\d{2}$/,
    'Italian day/month/year, 24-hour time',
  );
  assert.match(values.Created, /^\d{1,2}\/\d{1,2}\/\d{4}, \d{2}:\d{2}:\d{2}$/);
  assert.ok(english.text.includes('Security rules'));

  // The selector changes the next PDF only, and is stored.
  const before = await cardState(page);
  await page.click('.win-nav__item[data-view="pdf"]');
  await page.selectOption('#pdfLanguage', 'it');
  assert.deepEqual(await cardState(page), before);
  assert.equal(await page.evaluate(() => localStorage.getItem('vault-pdf-lang')), 'it');
  const italian = await downloadPdf(page);
  const labels = texts(italian.calls)
    .filter((t) => t.x === 52 || t.x === 42)
    .map((t) => t.value);
  assert.deepEqual(labels, [
    'File protetto',
    'Nome',
    'Tipo',
    'Dimensione',
    'Creato',
    'Regole di sicurezza',
    'Scadenza',
    'Aperture',
    'Sicurezza',
    'ID vault',
    'Accesso e condivisione',
    'Password',
    'Link condivisione',
  ]);
  assert.ok(italian.text.includes('Scadenza massima consentita: 1 giorno.'));
  assert.ok(italian.text.includes('Illimitate'));
});

test('the PDF language: the interface language at start until chosen; a choice survives a restart', async () => {
  const { page } = await appPage({ lang: 'en' });
  assert.equal(await page.inputValue('#pdfLanguage'), 'en');
  await page.click('#langSwitch');
  assert.equal(await page.inputValue('#pdfLanguage'), 'en', 'switching the interface leaves it');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.inputValue('#pdfLanguage'), 'it', 'never chosen: the interface language of this start');
  await page.click('.win-nav__item[data-view="pdf"]');
  await page.selectOption('#pdfLanguage', 'en');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.inputValue('#pdfLanguage'), 'en');
});

test('long values are cut to 80 characters; a Greek name prints readably with an embedded font', async () => {
  const { page } = await appPage({ lang: 'en', pdfLang: 'it' });
  const password = `${'p'.repeat(78)}èXYZ`;
  await createVault(page, { name: 'Ελληνικά έγγραφα.txt', password });
  const pdf = await downloadPdf(page, '#downloadRecapPdfBtn');
  assert.equal(pdf.name, '-.txt-recap.pdf');
  const byY = (y) => texts(pdf.calls).find((t) => t.x === 192 && t.y === y);
  assert.equal(byY(596).value, `${'p'.repeat(78)}èX`);
  assert.ok(pdf.text.includes(`${'p'.repeat(78)}èX`) && !pdf.text.includes('èXY'));
  assert.ok(pdf.text.includes('Ελληνικά έγγραφα.txt'), 'the Greek name is extractable text');
  assert.match(pdf.fonts, /DejaVuSans/);
});

test('a long file name gives a 48-character PDF name', async () => {
  const { page } = await appPage();
  await createVault(page, { name: `${'a'.repeat(60)}.txt` });
  assert.equal((await downloadPdf(page)).name, `${'a'.repeat(48)}-recap.pdf`);
});

test('without the PDF library: the English error toast on every click, the card stays ready', async () => {
  const { page } = await appPage({ lang: 'it' });
  await createVault(page);
  await page.evaluate(() => {
    delete window.jspdf;
    document.getElementById('jspdfSource').remove();
  });
  let downloads = 0;
  page.on('download', () => {
    downloads += 1;
  });
  await page.click('.win-nav__item[data-view="pdf"]');
  // Each click from an empty toast list (toasts expire on their own timers).
  for (let round = 0; round < 2; round += 1) {
    await page.evaluate(() => document.getElementById('toastRoot').replaceChildren());
    await page.click('#downloadRecapPdfBtn2');
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('#toastRoot .win-toast.is-error')].filter(
          (t) => t.textContent.trim() === 'jsPDF not available',
        ).length === 1,
    );
  }
  assert.equal((await cardState(page)).ready, true);
  assert.equal(downloads, 0);
});
