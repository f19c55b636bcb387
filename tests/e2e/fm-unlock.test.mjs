// Opening a stored vault from its card: the password dialog, decryption
// failures inside it, the counted open, the save, and vanished records.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import {
  sealVault,
  seedRecords,
  storedRecord,
  storedRecords,
  deleteStoredRecord,
  openFileManager,
  card,
  waitForToast,
  activityMessages,
  openEnglishPage,
  FAKE_BRIDGE,
  READ_RECORD_IN_PAGE,
} from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const englishPage = (options) => openEnglishPage(app, options);

const stored = (doc, extra = {}) => ({
  ...doc,
  displayName: doc.fileName,
  savedAt: new Date().toISOString(),
  ...extra,
});

async function submitPassword(page, password) {
  await page.fill('#modalPasswordInput', password);
  await page.click('#modalConfirmBtn');
}

async function dialogError(page) {
  await page.waitForSelector('#modalPasswordError:not(.is-hidden)');
  return page.textContent('#modalPasswordError');
}

test('a wrong password keeps the dialog open with its error, then the right one opens, counts and downloads', async () => {
  const { page, errors } = await englishPage();
  const doc = await sealVault({ password: 'right-pass', content: 'top secret text', fileName: 'plan.txt' });
  await seedRecords(page, [stored(doc, { displayName: 'Renamed plan' })]);
  await openFileManager(page);
  await card(page, doc.id).locator('[data-action="open"]').click();
  await page.waitForSelector('#modalPasswordInput');
  assert.equal((await page.textContent('.win-modal__title')).trim(), 'Enter the password');
  assert.equal(await page.textContent('.win-modal__text'), 'Vault: Renamed plan');
  assert.equal(await page.getAttribute('#modalPasswordInput', 'placeholder'), 'Vault password');
  assert.equal((await page.textContent('#modalConfirmBtn')).trim(), 'Unlock');

  await submitPassword(page, 'wrong-pass');
  assert.equal(await dialogError(page), 'Wrong password or corrupted file.');
  assert.equal(await page.inputValue('#modalPasswordInput'), 'wrong-pass');
  assert.equal(await page.isEnabled('#modalConfirmBtn'), true);
  assert.equal((await storedRecord(page, doc.id)).openCount, 0);

  const download = page.waitForEvent('download');
  await submitPassword(page, 'right-pass');
  const file = await download;
  // Saved under the sealed file's name, not the display name.
  assert.equal(file.suggestedFilename(), 'plan.txt');
  const bytes = await (await file.createReadStream()).toArray();
  assert.equal(Buffer.concat(bytes).toString(), 'top secret text');
  await page.waitForSelector('#modalRoot .win-modal', { state: 'detached' });
  assert.equal(await waitForToast(page, 'Vault opened successfully.'), 'success');
  const record = await storedRecord(page, doc.id);
  assert.equal(record.openCount, 1);
  assert.match(record.lastOpenedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(record.displayName, 'Renamed plan');
  assert.deepEqual((await activityMessages(page))[0], 'Opened vault Renamed plan');
  assert.deepEqual(errors, []);
});

test('the open is counted before the save dialog, even when the dialog is dismissed; the limit then holds inside the dialog', async () => {
  const { page } = await englishPage({ init: FAKE_BRIDGE });
  const doc = await sealVault({
    password: 'pw-123456',
    fileName: 'once.pdf',
    mimeType: 'application/pdf',
    maxOpens: 1,
  });
  await seedRecords(page, [stored(doc)]);
  await page.evaluate((source) => {
    window.__onSaveDialog = (0, eval)(source);
    window.__saveAnswer = null;
  }, READ_RECORD_IN_PAGE(doc.id));
  await openFileManager(page);
  assert.deepEqual(await card(page, doc.id).locator('.win-fm-badge').allTextContents(), ['1 open left', 'AES-256']);
  await card(page, doc.id).locator('[data-action="open"]').click();
  await submitPassword(page, 'pw-123456');
  await page.waitForSelector('#modalRoot .win-modal', { state: 'detached' });
  const seen = await page.evaluate(() => window.__seenAtDialog);
  assert.equal(seen.openCount, 1, 'counted and stored before the save dialog opened');
  assert.deepEqual(await page.evaluate(() => window.__dialogs), ['once.pdf']);
  assert.deepEqual(await page.evaluate(() => window.__saves), []);
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#fmGrid .win-fm-badge')].some((b) => b.textContent === 'Opens exhausted'),
  );
  assert.equal((await storedRecord(page, doc.id)).openCount, 1);

  await card(page, doc.id).locator('[data-action="open"]').click();
  await submitPassword(page, 'pw-123456');
  assert.equal(await dialogError(page), 'This vault has reached the maximum number of opens.');
  assert.equal((await storedRecord(page, doc.id)).openCount, 1);
});

test('a chosen save path receives the recovered bytes through the host bridge', async () => {
  const { page } = await englishPage({ init: FAKE_BRIDGE });
  const doc = await sealVault({ password: 'pw-abcdef', content: 'Ünïcødé bytes ✓', fileName: 'u.txt' });
  await seedRecords(page, [stored(doc)]);
  await page.evaluate(() => {
    window.__saveAnswer = '/home/user/Documents/u.txt';
  });
  await openFileManager(page);
  await card(page, doc.id).locator('[data-action="open"]').click();
  await submitPassword(page, 'pw-abcdef');
  await page.waitForSelector('#modalRoot .win-modal', { state: 'detached' });
  const saves = await page.evaluate(() => window.__saves);
  assert.equal(saves.length, 1);
  assert.equal(saves[0].path, '/home/user/Documents/u.txt');
  assert.equal(Buffer.from(saves[0].bytes).toString(), 'Ünïcødé bytes ✓');
  assert.equal(await waitForToast(page, 'Vault opened successfully.'), 'success');
});

test('refusals inside the dialog: an expired vault and a foreign document', async () => {
  const { page } = await englishPage();
  const expired = await sealVault({ password: 'pw-expired', expiresAt: '2020-01-01T00:00:00.000Z' });
  const foreign = { ...(await sealVault({ password: 'pw-foreign' })), format: 'other-app' };
  await seedRecords(page, [stored(expired), stored(foreign)]);
  await openFileManager(page);
  const cases = [
    [expired, 'pw-expired', 'This vault has expired.'],
    [foreign, 'pw-foreign', 'This file is not a supported vault.'],
  ];
  for (const [doc, password, message] of cases) {
    await card(page, doc.id).locator('[data-action="open"]').click();
    await submitPassword(page, password);
    assert.equal(await dialogError(page), message);
    await page.click('#modalCancelBtn');
    assert.equal((await storedRecord(page, doc.id)).openCount, 0);
  }
});

test('a record deleted after the list was drawn: the open says so, export, rename and delete stay silent', async () => {
  const { page } = await englishPage();
  const doc = await sealVault({ password: 'pw-gone-1' });
  await seedRecords(page, [stored(doc)]);
  await openFileManager(page);
  await card(page, doc.id).waitFor();
  await deleteStoredRecord(page, doc.id);
  await card(page, doc.id).locator('[data-action="open"]').click();
  assert.equal(await waitForToast(page, 'The shared vault is not present on this device.'), 'error');
  assert.equal(await page.locator('#modalRoot .win-modal').count(), 0);

  let downloads = 0;
  page.on('download', () => {
    downloads += 1;
  });
  await card(page, doc.id).locator('[data-action="download"]').click();
  await card(page, doc.id).locator('.win-fm-card__name').dblclick();
  await card(page, doc.id).locator('[data-action="delete"]').click();
  // Give each silent flow its store read, then check nothing appeared.
  await storedRecords(page);

  assert.equal(await page.locator('#modalRoot .win-modal').count(), 0);
  assert.equal(await page.locator('#toastRoot .win-toast').count(), 1);
  assert.equal(downloads, 0);
});
