// A successful create: the summary in the details pane, the store write when
// asked, the share link in both places, the copy button, the vault recap's
// buttons, the activity entry and the Download .vault file itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { TRANSLATIONS } from '../../ui/i18n/translations.js';
import { setupApp, tempDir } from '../support/browser.mjs';
import { referenceOpen } from '../../engine/fixtures/reference-vault.js';
import { VAULT_MEMBERS } from '../../engine/fixtures/frozen-vaults.js';
import { storedRecords, activityMessages, toastTexts, setEnglish } from './fm-support.mjs';
import {
  ready,
  textFile,
  chooseFile,
  fillPasswords,
  createVault,
  pressCreate,
  statusLine,
  shownLink,
  createdId,
  isDisabled,
} from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const summaryCard = (page) =>
  page.$eval('#vaultPreview', (root) => ({
    name: root.querySelector('.win-file-card__name')?.textContent,
    type: root.querySelector('.win-file-card__meta')?.textContent,
    rows: [...root.querySelectorAll('.win-file-card__row')].map((row) => row.textContent),
  }));

const detailsPanel = (page) =>
  page.evaluate(() =>
    Object.fromEntries(
      ['detailFileName', 'detailFileType', 'detailSize', 'detailSecurity', 'detailExpiry', 'detailOpens'].map((id) => [
        id,
        document.getElementById(id).textContent,
      ]),
    ),
  );

test('the summary card and the Details panel show the created vault, in the language of the moment', async () => {
  const { page, context, errors } = await app.newPage();
  await ready(page);
  await page.$eval('#securityLevel', (el) => {
    el.value = '0';
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.click('.max-open-option[data-value="10"]');
  await page.click('.max-open-option[data-value="3"]');
  assert.deepEqual(await page.$$eval('.max-open-option.is-active', (chips) => chips.map((c) => c.dataset.value)), [
    '3',
  ]);
  const content = 'x'.repeat(1280);
  await createVault(page, { file: textFile('relazione <b>.txt', content) });
  assert.deepEqual(await summaryCard(page), {
    name: 'relazione <b>.txt',
    type: 'text/plain',
    rows: ['Dimensione1.3 KB', 'SicurezzaAES-128-GCM', 'ScadenzaNessuna', 'Aperture3 max'],
  });
  assert.deepEqual(await detailsPanel(page), {
    detailFileName: 'relazione <b>.txt',
    detailFileType: 'text/plain',
    detailSize: '1.3 KB',
    detailSecurity: 'AES-128-GCM',
    detailExpiry: 'Nessuna',
    detailOpens: '3 max',
  });
  // the markup in the name stays text
  assert.equal(await page.$$eval('#vaultPreview b, #detailFileName b', (list) => list.length), 0);
  // the selected details tab does not change
  assert.equal(await page.$eval('.win-details__tab.is-active', (el) => el.dataset.panel), 'preview');

  await page.click('#langSwitch');
  assert.deepEqual((await summaryCard(page)).rows, [
    'Size1.3 KB',
    'SecurityAES-128-GCM',
    'ExpirationNone',
    'Opens3 max',
  ]);
  assert.equal((await detailsPanel(page)).detailExpiry, 'None');
  assert.equal((await detailsPanel(page)).detailFileName, 'relazione <b>.txt');
  assert.deepEqual(await statusLine(page, 'createStatus'), { text: 'Ready to create a vault.', look: 'neutral' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('Details shows its placeholders in the new language before any create', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  await page.click('#langSwitch');
  assert.deepEqual(await detailsPanel(page), {
    detailFileName: '—',
    detailFileType: 'Waiting for a file',
    detailSize: '—',
    detailSecurity: 'AES-256-GCM',
    detailExpiry: 'None',
    detailOpens: 'Unlimited',
  });
  await context.close();
});

test('with the box ticked the vault is stored under its file name; unticked, nothing is stored', async () => {
  for (const ticked of [true, false]) {
    const { page, context } = await app.newPage();
    await ready(page);
    if (!ticked) await page.uncheck('#saveToFileManager');
    const line = await createVault(page, { file: textFile('keep.txt', 'keep me') });
    assert.equal(line.look, 'success');
    const id = await createdId(page);
    const records = await storedRecords(page);
    if (ticked) {
      assert.equal(records.length, 1);
      assert.equal(records[0].id, id);
      assert.equal(records[0].displayName, 'keep.txt');
      assert.match(records[0].savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      await page.waitForFunction(() => document.getElementById('fmCount').textContent === '1');
    } else {
      assert.deepEqual(records, []);
      assert.equal(await page.$eval('#fmCount', (el) => el.textContent), '0');
    }
    // link, recap and download are offered either way
    assert.match(await shownLink(page), /\?v=/);
    assert.equal(await isDisabled(page, 'downloadVaultBtn'), false);
    assert.equal(await isDisabled(page, 'downloadRecapPdfBtn'), false);
    await context.close();
  }
});

test('the share link is the page address without query and fragment, in both places', async () => {
  const { page, context } = await app.newPage({ path: '/index.html?lang=x#top' });
  await ready(page);
  await createVault(page);
  const id = await createdId(page);
  const expected = `${app.server.url}/index.html?v=${id}`;
  assert.equal(await shownLink(page), expected);
  assert.deepEqual(
    await page.$eval('#shareLink', (a) => ({
      href: a.href,
      text: a.textContent,
      target: a.target,
      hidden: a.classList.contains('is-hidden'),
    })),
    { href: expected, text: expected, target: '_blank', hidden: false },
  );
  assert.equal(await page.$eval('#copyShareLinkBtn', (b) => b.classList.contains('is-hidden')), false);
  assert.equal(await page.$eval('#sharePdfCard', (c) => c.classList.contains('is-ready')), true);
  assert.equal(await page.$eval('#shareTitle', (el) => el.textContent), 'Link pronto dopo la creazione');
  await context.close();
});

test('a success reports in the status line (no toast repeating it) and the activity log', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  await setEnglish(page);
  const line = await createVault(page, { file: textFile('a & b.txt', 'z') });
  assert.deepEqual(line, { text: 'Vault created successfully.', look: 'success' });
  assert.deepEqual(await toastTexts(page), []);
  assert.deepEqual(await activityMessages(page), ['Created vault for a & b.txt']);
  await context.close();
});

test('the copy button copies the last successful link, also after a failed press', async () => {
  const { page, context } = await app.newPage({ context: { permissions: ['clipboard-read', 'clipboard-write'] } });
  await ready(page);
  await createVault(page);
  const link = await shownLink(page);
  await fillPasswords(page, 'short');
  assert.equal((await pressCreate(page)).look, 'error');
  assert.equal(await shownLink(page), link);
  assert.equal(await page.$eval('#shareLinkAside', (el) => el.classList.contains('is-hidden')), false);
  assert.equal(await page.$eval('#shareLink', (el) => el.classList.contains('is-hidden')), true);
  assert.equal(await isDisabled(page, 'downloadRecapPdfBtn'), true);
  await page.click('.win-details__tab[data-panel="share"]');
  await page.click('#copyShareLinkBtn');
  await page.waitForFunction(() =>
    document.getElementById('toastRoot').textContent.includes('Link copiato negli appunti.'),
  );
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  await context.close();
});

test('a refused clipboard write shows the link in an information toast', async () => {
  const { page, context } = await app.newPage({
    init: () => {
      Object.defineProperty(navigator, 'clipboard', {
        value: { writeText: () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')) },
      });
    },
  });
  await ready(page);
  await createVault(page);
  const link = await shownLink(page);
  await page.click('.win-details__tab[data-panel="share"]');
  await page.click('#copyShareLinkBtn');
  await page.waitForFunction(
    (link) => [...document.querySelectorAll('#toastRoot .win-toast')].some((t) => t.textContent === link),
    link,
  );
  const toasts = await toastTexts(page);
  assert.deepEqual(toasts.at(-1), { text: link, type: 'info' });
  assert.equal(
    toasts.some((t) => t.text === 'Link copiato negli appunti.'),
    false,
  );
  await context.close();
});

test('Download .vault saves the sealed document as compact JSON under the file name plus ".vault", blanks and all', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  const content = Buffer.from('contenuto riservato è\n');
  await page.click('.max-open-option[data-value="5"]');
  await createVault(page, {
    file: { name: 'my  report (1).pdf', mimeType: 'application/pdf', buffer: content },
    password: 'pässwörd 1',
  });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
  assert.equal(download.suggestedFilename(), 'my  report (1).pdf.vault');
  const text = await readFile(await download.path(), 'utf8');
  assert.equal(JSON.stringify(JSON.parse(text)), text, 'compact JSON');
  const doc = JSON.parse(text);
  assert.deepEqual(Object.keys(doc), VAULT_MEMBERS);
  assert.equal(doc.id, await createdId(page));
  assert.equal(doc.fileName, 'my  report (1).pdf');
  assert.equal(doc.maxOpens, 5);
  assert.equal(doc.expiresAt, null);
  // the same document as the one stored, minus the store's own members
  const [record] = await storedRecords(page);
  const { displayName, savedAt, ...sealed } = record;
  assert.equal(JSON.stringify(sealed), text);
  // and it opens with the password as typed, by an independent opener
  assert.deepEqual(referenceOpen(doc, 'pässwörd 1'), content);
  await context.close();
});

test('PDF Recap stays disabled until a create succeeds and a fresh create replaces the recap', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  assert.equal(await isDisabled(page, 'downloadVaultBtn'), true);
  assert.equal(await isDisabled(page, 'downloadRecapPdfBtn'), true);
  await createVault(page, { file: textFile('one.txt', '1') });
  const first = await createdId(page);
  await pressCreate(page);
  const second = await createdId(page);
  assert.notEqual(first, second, 'a further press creates a further vault');
  assert.equal((await storedRecords(page)).length, 2);
  assert.match(await page.$eval('#pdfRecapFile', (el) => el.textContent), /one\.txt/);
  await context.close();
});

test('a failing store write ends on the error path: summary shown, no link, recap or download', async () => {
  // A newer database of the same name makes the page's version-1 open fail.
  const { page, context } = await app.newPage({
    init: () => {
      indexedDB.open('VelmoraDB', 5);
    },
  });
  await ready(page);
  const line = await createVault(page, { file: textFile('lost.txt', 'x') });
  assert.equal(line.look, 'error');
  assert.match(line.text, /version/i, "the store's own message");
  // Said once, in the status line.
  assert.deepEqual(await toastTexts(page), []);
  assert.equal(await page.$eval('#vaultPreview .win-file-card__name', (el) => el.textContent), 'lost.txt');
  assert.equal(await page.$eval('#shareLinkAside', (el) => el.classList.contains('is-hidden')), true);
  assert.equal(await page.$eval('#shareLink', (el) => el.classList.contains('is-hidden')), true);
  assert.equal(await isDisabled(page, 'downloadVaultBtn'), true);
  assert.equal(await isDisabled(page, 'downloadRecapPdfBtn'), true);
  await context.close();
});

test('a file beyond the memory of the page is refused with the translated message, nothing stored', async () => {
  // A sparse file: 64 GiB on record, no space on disk; its bytes cannot be
  // held in one buffer, as no size cap stands before the read any more.
  const dir = await tempDir();
  const path = join(dir.dir, 'huge.iso');
  await writeFile(path, '');
  await truncate(path, 64 * 2 ** 30);
  const { page, context } = await app.newPage();
  await ready(page);
  await setEnglish(page);
  await chooseFile(page, path);
  await fillPasswords(page, 'secret-pass');
  const line = await pressCreate(page);
  const message = 'The file is too large for the memory available to this window.';
  assert.deepEqual(line, { text: message, look: 'error' });
  assert.deepEqual(await toastTexts(page), []);
  assert.deepEqual(await storedRecords(page), []);
  await context.close();
  await dir.remove();
});

test('a vault beyond the store quota is created and offered, said once in Italian, and not stored', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  // The origin's real quota, made small: Chromium refuses the store's write.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: new URL(page.url()).origin, quotaSize: 256 * 1024 });
  const line = await createVault(page, { file: textFile('big.bin', randomBytes(1 << 20)) });
  const { it } = TRANSLATIONS;
  const message = `${it['create.success']} ${it['create.notKept']}`;
  assert.deepEqual(line, { text: message, look: 'success' });
  assert.deepEqual(await toastTexts(page), []);
  assert.equal(await isDisabled(page, 'downloadVaultBtn'), false);
  assert.deepEqual(await storedRecords(page), []);
  // The .vault on offer is the whole sealed file.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
  const doc = JSON.parse(await readFile(await download.path(), 'utf8'));
  assert.equal(doc.size, 1 << 20);
  await context.close();
});
