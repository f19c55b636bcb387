// Two pages of one profile stay in step: what one writes to the vault store
// or the activity log shows in the other at once, without a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { sealVault, fakeRecord, seedRecords, openFileManager, card, openEnglishPage } from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// A second page in the first one's context: the same IndexedDB and storage,
// as a second window of the desktop app has.
async function secondPage(first) {
  const page = await first.context.newPage();
  await page.goto(first.page.url());
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

const badges = (page, id) => card(page, id).locator('.win-fm-badge').allTextContents();
const fmCount = (page) => page.textContent('#fmCount');

test('an open counted, a rename and a clear in one page show in the other page at once', async () => {
  const first = await openEnglishPage(app);
  const doc = await sealVault({ password: 'pw-12345', fileName: 'plan.txt', maxOpens: 3 });
  await seedRecords(first.page, [
    { ...doc, displayName: 'plan.txt', savedAt: new Date().toISOString() },
    fakeRecord('other'),
  ]);
  await openFileManager(first.page);
  const other = await secondPage(first);
  await openFileManager(other);
  assert.ok((await badges(other, doc.id)).includes('3 opens left'));

  await card(first.page, doc.id).locator('[data-action="open"]').click();
  await first.page.fill('#modalPasswordInput', 'pw-12345');
  await first.page.click('#modalConfirmBtn');
  await other.waitForFunction(
    (id) =>
      [...document.querySelectorAll(`#fmGrid .win-fm-card[data-id="${id}"] .win-fm-badge`)].some(
        (badge) => badge.textContent === '2 opens left',
      ),
    doc.id,
  );

  // The second page shows its log while the first one renames: the new
  // entry appears there without entering the view again.
  await other.click('.win-nav__item[data-view="activity"]');
  await other.waitForSelector('.win-view[data-view="activity"].is-active');
  await card(first.page, 'other').locator('.win-fm-card__name').dblclick();
  await first.page.fill('#modalPromptInput', 'Renamed elsewhere');
  await first.page.click('#modalConfirmBtn');
  await other.waitForFunction(() =>
    [...document.querySelectorAll('#activityLogDesktop .win-activity-item__text')].some((row) =>
      row.textContent.endsWith('Renamed other.txt to Renamed elsewhere'),
    ),
  );

  // The other way round: the second page clears, the first one empties.
  await openFileManager(other);
  await other.click('#fmClearBtn');
  await other.click('#modalConfirmBtn');
  await first.page.waitForFunction(
    () =>
      document.querySelectorAll('#fmGrid .win-fm-card').length === 0 &&
      document.getElementById('fmCount').textContent === '0',
  );
  assert.equal(await fmCount(other), '0');
  assert.deepEqual(first.errors, []);
  await first.context.close();
});
