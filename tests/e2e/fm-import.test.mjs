// Importing .vault files through the File manager's picker: the acceptance
// rule, replacement of a stored twin, toasts and activity entries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { setupApp } from '../support/browser.mjs';
import {
  fakeRecord,
  seedRecords,
  storedRecord,
  storedRecords,
  openFileManager,
  cardIds,
  waitForToast,
  toastTexts,
  activityMessages,
  openEnglishPage,
} from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function englishPage() {
  const opened = await openEnglishPage(app);
  await openFileManager(opened.page);
  return opened;
}

const portable = (id, fields = {}) => {
  const { displayName, savedAt, ...doc } = fakeRecord(id, fields);
  return { ...doc, ...fields };
};
const file = (name, content) => ({
  name,
  mimeType: 'application/octet-stream',
  buffer: Buffer.from(typeof content === 'string' ? content : JSON.stringify(content)),
});

async function chooseFiles(page, files) {
  await page.setInputFiles('#fmImportInput', files);
}

test('the acceptance rule decides which files are stored', async () => {
  const { page } = await englishPage();
  const { salt, ...noSalt } = portable('ok-no-salt');
  const cases = [
    ['not JSON', file('a.vault', '{not json'), false],
    ['JSON null', file('b.vault', 'null'), false],
    ['JSON array', file('c.vault', '[{"format":"velmora-web","id":"x","ciphertext":"y"}]'), false],
    ['other format', file('d.vault', portable('fmt', { format: 'velmora-desktop' })), false],
    ['empty id', file('e.vault', portable('', {})), false],
    ['missing ciphertext', file('f.vault', (({ ciphertext, ...rest }) => rest)(portable('noct'))), false],
    ['number id', file('g.vault', portable('num', { id: 42 })), false],
    ['no salt', file('h.vault', noSalt), true],
    ['byte-order mark', file('i.vault', `\uFEFF${JSON.stringify(portable('bom'))}`), true],
    ['plain', file('j.VAULT', portable('plain', { fileName: 'Ελληνικά.txt' })), true],
  ];
  for (const [label, input, accepted] of cases) {
    const before = (await storedRecords(page)).length;
    await chooseFiles(page, [input]);
    await waitForToast(
      page,
      accepted ? '1 vault imported into the file manager.' : 'One or more files are not valid vaults.',
    );
    assert.equal((await storedRecords(page)).length, before + (accepted ? 1 : 0), label);
    await page.evaluate(() => document.getElementById('toastRoot').replaceChildren());
  }
  const stored = await storedRecord(page, 'plain');
  assert.equal(stored.displayName, 'Ελληνικά.txt');
  assert.match(stored.savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.deepEqual((await activityMessages(page)).slice(0, 3), [
    'Imported vault Ελληνικά.txt',
    'Imported vault bom.txt',
    'Imported vault ok-no-salt.txt',
  ]);
});

test('several files: one entry per accepted file in order, both toasts, the input emptied for another choice', async () => {
  const { page } = await englishPage();
  const files = [
    file('one.vault', portable('m-1', { fileName: 'one.txt' })),
    file('bad.vault', 'garbage'),
    file('two.vault', portable('m-2', { fileName: 'two.txt', futureMember: [1, 2] })),
  ];
  await chooseFiles(page, files);
  assert.equal(await waitForToast(page, '2 vaults imported into the file manager.'), 'success');
  assert.equal(await waitForToast(page, 'One or more files are not valid vaults.'), 'error');
  assert.deepEqual(
    (await toastTexts(page)).map((t) => t.type),
    ['success', 'error'],
  );
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);
  assert.deepEqual(await activityMessages(page), ['Imported vault two.txt', 'Imported vault one.txt']);
  assert.deepEqual((await storedRecord(page, 'm-2')).futureMember, [1, 2]);
  assert.equal(await page.inputValue('#fmImportInput'), '');
  assert.ok(await page.isVisible('.win-view[data-view="filemanager"].is-active'));

  // The same files can be chosen again: the twins are replaced, not doubled.
  await page.evaluate(() => document.getElementById('toastRoot').replaceChildren());
  await chooseFiles(page, files.slice(0, 1));
  await waitForToast(page, '1 vault imported into the file manager.');
  assert.equal((await storedRecords(page)).length, 2);
  assert.equal((await activityMessages(page))[0], 'Imported vault one.txt');
});

test('importing several files reads the store and draws the grid once, after the last file', async () => {
  const { page } = await englishPage();
  await page.evaluate(() => {
    window.gridDraws = 0;
    window.storeReads = 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        window.gridDraws += [...change.addedNodes].filter((node) => node.classList?.contains('win-fm-cards')).length;
      }
    }).observe(document.getElementById('fmGrid'), { childList: true });
    const getAll = IDBObjectStore.prototype.getAll;
    IDBObjectStore.prototype.getAll = function (...args) {
      window.storeReads += 1;
      return getAll.apply(this, args);
    };
  });
  await chooseFiles(
    page,
    Array.from({ length: 6 }, (_, i) => file(`batch-${i}.vault`, portable(`batch-${i}`))),
  );
  await waitForToast(page, '6 vaults imported into the file manager.');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 6);
  assert.deepEqual(await page.evaluate(() => ({ draws: window.gridDraws, reads: window.storeReads })), {
    draws: 1,
    reads: 1,
  });
});

test('an imported twin replaces the stored record whole', async () => {
  const { page } = await englishPage();
  await seedRecords(page, [
    fakeRecord('twin', {
      fileName: 'report.pdf',
      displayName: 'My renamed report',
      openCount: 3,
      maxOpens: 5,
      savedAt: '2020-01-01T00:00:00.000Z',
      lastOpenedAt: '2021-01-01T00:00:00.000Z',
      onlyInStore: 'gone after import',
    }),
  ]);
  await openFileManager(page);
  await chooseFiles(page, [
    file('report.pdf.vault', portable('twin', { fileName: 'report.pdf', openCount: 1, maxOpens: 5 })),
  ]);
  await waitForToast(page, '1 vault imported into the file manager.');
  const record = await storedRecord(page, 'twin');
  assert.equal(record.displayName, 'report.pdf');
  assert.equal(record.openCount, 1);
  assert.equal(record.lastOpenedAt, undefined);
  assert.equal(record.onlyInStore, undefined);
  assert.notEqual(record.savedAt, '2020-01-01T00:00:00.000Z');
  await page.waitForFunction(
    () => document.querySelector('[data-id="twin"] .win-fm-card__name')?.textContent === 'report.pdf',
  );
  assert.deepEqual(await cardIds(page), ['twin']);
  assert.deepEqual(await page.locator('[data-id="twin"] .win-fm-badge').allTextContents(), ['4 opens left', 'AES-256']);
});

test('a failing store write counts the file as failed and the next file goes on', async () => {
  const { page } = await englishPage();
  await page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function failFirst(value, ...rest) {
      if (value?.id === 'w-1') throw new DOMException('Internal error.', 'UnknownError');
      return put.call(this, value, ...rest);
    };
  });
  await chooseFiles(page, [file('w1.vault', portable('w-1')), file('w2.vault', portable('w-2'))]);
  await waitForToast(page, '1 vault imported into the file manager.');
  await waitForToast(page, 'One or more files are not valid vaults.');
  assert.deepEqual(
    (await storedRecords(page)).map((r) => r.id),
    ['w-2'],
  );
  assert.deepEqual(await activityMessages(page), ['Imported vault w-2.txt']);
});

test('a vault the store has no room for is not called invalid: the user is told there is no space', async () => {
  const { page, context } = await englishPage();
  // The origin's real quota, made smaller than the large vault.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: new URL(page.url()).origin, quotaSize: 256 * 1024 });
  const large = portable('large', { ciphertext: randomBytes(1 << 20).toString('base64') });
  await chooseFiles(page, [file('small.vault', portable('small')), file('large.vault', large)]);
  await waitForToast(page, 'One or more vaults were not imported: not enough storage space.');
  assert.deepEqual(
    (await storedRecords(page)).map((r) => r.id),
    ['small'],
  );
  const texts = (await toastTexts(page)).map((t) => t.text);
  assert.ok(!texts.includes('One or more files are not valid vaults.'), JSON.stringify(texts));
  await context.close();
});
