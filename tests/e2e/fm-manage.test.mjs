// Export, copy link, rename, delete and clear from the File manager, with
// their toasts and activity entries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import {
  fakeRecord,
  seedRecords,
  storedRecord,
  storedRecords,
  openFileManager,
  card,
  cardIds,
  waitForToast,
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

const englishPage = (options) => openEnglishPage(app, options);

async function menuAction(page, id, item) {
  await card(page, id).locator('[data-action="menu"]').click();
  await page.click(`#ctxMenuRoot .win-ctxmenu__item[data-id="${item}"]`);
}

test('export writes the portable vault under a sanitised display name', async () => {
  const { page } = await englishPage();
  const record = {
    version: 1,
    format: 'velmora-web',
    algorithm: 'AES-GCM',
    keyLength: 256,
    id: 'exp-1',
    fileName: 'relazione.pdf',
    mimeType: 'application/pdf',
    size: 10,
    createdAt: '2026-03-01T10:00:00.000Z',
    expiresAt: null,
    maxOpens: 3,
    openCount: 2,
    salt: 'c2FsdA==',
    iv: 'aXY=',
    ciphertext: 'Y3Q=',
    futureMember: { kept: true },
    displayName: 'Relazione  finale è.pdf',
    savedAt: '2026-03-01T10:00:01.000Z',
    lastOpenedAt: '2026-03-02T10:00:00.000Z',
  };
  await seedRecords(page, [record]);
  await openFileManager(page);
  const cases = [
    [() => card(page, 'exp-1').locator('[data-action="download"]').click(), 'Relazione-finale-.pdf.vault'],
    [() => menuAction(page, 'exp-1', 'download'), 'Relazione-finale-.pdf.vault'],
  ];
  for (const [trigger, name] of cases) {
    const download = page.waitForEvent('download');
    await trigger();
    const file = await download;
    assert.equal(file.suggestedFilename(), name);
    const text = Buffer.concat(await (await file.createReadStream()).toArray()).toString();
    const { displayName, savedAt, lastOpenedAt, ...portable } = record;
    assert.equal(text, JSON.stringify(portable), 'compact JSON, members in place, app-only members gone');
  }
  // Export writes no activity entry of its own.
  assert.deepEqual(await activityMessages(page), []);
});

test('export names: display name, else file name, else "vault"', async () => {
  const { page } = await englishPage();
  const cases = [
    [fakeRecord('n1', { displayName: 'Ελληνικά', fileName: 'x.txt' }), '-.vault'],
    [fakeRecord('n2', { displayName: '', fileName: 'plain_name-1.txt' }), 'plain_name-1.txt.vault'],
    [fakeRecord('n3', { displayName: '', fileName: '' }), 'vault.vault'],
    [fakeRecord('n4', { displayName: 'a/b\\c:d*e', fileName: 'x' }), 'a-b-c-d-e.vault'],
  ];
  await seedRecords(
    page,
    cases.map(([record]) => record),
  );
  await openFileManager(page);
  for (const [record, name] of cases) {
    const download = page.waitForEvent('download');
    await card(page, record.id).locator('[data-action="download"]').click();
    assert.equal((await download).suggestedFilename(), name, record.id);
  }
});

test('copy link writes the share link, or shows it when the clipboard refuses', async () => {
  const { page } = await englishPage({ context: { permissions: ['clipboard-read', 'clipboard-write'] } });
  await seedRecords(page, [fakeRecord('id with space&more')]);
  await openFileManager(page);
  await menuAction(page, 'id with space&more', 'copylink');
  assert.equal(await waitForToast(page, 'Link copied to clipboard.'), 'success');
  const expected = new URL(page.url());
  expected.search = '?v=id+with+space%26more';
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), expected.href);

  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
  });
  await menuAction(page, 'id with space&more', 'copylink');
  assert.equal(await waitForToast(page, expected.href), 'info');
  assert.deepEqual(await activityMessages(page), []);
});

test('rename: trimmed, unchanged names still stored and logged, blanks ignored, fileName kept', async () => {
  const { page } = await englishPage();
  await seedRecords(page, [fakeRecord('r1', { displayName: 'Old {new} name', fileName: 'orig.txt' })]);
  await openFileManager(page);
  await card(page, 'r1').locator('.win-fm-card__name').dblclick();
  await page.waitForSelector('#modalPromptInput');
  assert.equal(await page.textContent('.win-modal__title'), 'Rename vault');
  assert.equal(await page.textContent('label[for="modalPromptInput"]'), 'New name');
  assert.equal(await page.inputValue('#modalPromptInput'), 'Old {new} name');
  assert.equal(
    await page.evaluate(() => {
      const i = document.getElementById('modalPromptInput');
      return i.selectionEnd - i.selectionStart;
    }),
    'Old {new} name'.length,
  );

  await page.fill('#modalPromptInput', '   ');
  await page.click('#modalConfirmBtn');
  assert.equal(await page.locator('#modalPromptInput').count(), 1, 'blanks only: the dialog stays');
  await page.fill('#modalPromptInput', '  Fresh $& name  ');
  await page.click('#modalConfirmBtn');
  assert.equal(await waitForToast(page, 'Vault renamed.'), 'success');
  await page.waitForFunction(
    () => document.querySelector('[data-id="r1"] .win-fm-card__name')?.textContent === 'Fresh $& name',
  );
  const record = await storedRecord(page, 'r1');
  assert.equal(record.displayName, 'Fresh $& name');
  assert.equal(record.fileName, 'orig.txt');
  assert.deepEqual(await activityMessages(page), ['Renamed Old {new} name to Fresh $& name']);

  // Confirming the same name again stores and logs again.
  await menuAction(page, 'r1', 'rename');
  await page.click('#modalConfirmBtn');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('vault-activity') || '[]').length === 2);
  assert.equal((await activityMessages(page))[0], 'Renamed Fresh $& name to Fresh $& name');
});

test('delete asks first, then removes one vault and logs it', async () => {
  const { page } = await englishPage();
  await seedRecords(page, [
    fakeRecord('d1', { displayName: 'keep.txt' }),
    fakeRecord('d2', { displayName: 'drop.txt' }),
  ]);
  await openFileManager(page);
  await card(page, 'd2').locator('[data-action="delete"]').click();
  await page.waitForSelector('#modalConfirmBtn');
  assert.equal(await page.textContent('.win-modal__title'), 'Delete this vault?');
  assert.equal(
    await page.textContent('.win-modal__text'),
    'The encrypted file will be removed from the local file manager. This cannot be undone.',
  );
  assert.equal((await page.textContent('#modalConfirmBtn')).trim(), 'Delete');
  assert.ok(await page.$eval('#modalConfirmBtn', (b) => b.classList.contains('win-btn--danger')));
  await page.click('#modalCancelBtn');
  assert.equal((await storedRecords(page)).length, 2);

  await menuAction(page, 'd2', 'delete');
  await page.click('#modalConfirmBtn');
  assert.equal(await waitForToast(page, 'Vault deleted.'), 'success');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 1);
  assert.deepEqual(await cardIds(page), ['d1']);
  assert.equal(await page.textContent('#fmCount'), '1');
  assert.deepEqual(await activityMessages(page), ['Deleted vault drop.txt']);
});

test('clear all empties the store without an activity entry, also offered on an empty store', async () => {
  const { page } = await englishPage();
  await seedRecords(page, [fakeRecord('x1'), fakeRecord('x2')]);
  await openFileManager(page);
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);
  for (let round = 0; round < 2; round += 1) {
    await page.click('#fmClearBtn');
    await page.waitForSelector('#modalConfirmBtn');
    assert.equal(await page.textContent('.win-modal__title'), 'Clear the file manager?');
    assert.equal(
      await page.textContent('.win-modal__text'),
      'All vaults saved on this device will be permanently deleted.',
    );
    assert.ok(await page.$eval('#modalConfirmBtn', (b) => b.classList.contains('win-btn--danger')));
    await page.evaluate(() => document.getElementById('toastRoot').replaceChildren());
    await page.click('#modalConfirmBtn');
    await page.waitForFunction(() => document.querySelectorAll('#toastRoot .win-toast').length === 1);
    assert.equal(await waitForToast(page, 'File manager cleared.'), 'success');
  }
  assert.deepEqual(await storedRecords(page), []);
  await page.waitForFunction(() => document.getElementById('fmEmptyTitle').textContent === 'No saved vaults');
  assert.equal(await page.textContent('#statusFileCount'), '0');
  assert.deepEqual(await activityMessages(page), []);
});
