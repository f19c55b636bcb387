// Drops on the window: the overlay and its depth count, and the routing of
// dropped files (import, Create view, drop zones, text).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import {
  fakeRecord,
  storedRecords,
  openFileManager,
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

const englishPage = () => openEnglishPage(app);

const vaultJson = (id, fileName) => {
  const { displayName, savedAt, ...doc } = fakeRecord(id, { fileName });
  return JSON.stringify(doc);
};

// A DataTransfer in the page holding `files` ([{ name, content }]) or text.
function transfer(page, { files = [], text } = {}) {
  return page.evaluateHandle(
    ({ files: list, text: plain }) => {
      const data = new DataTransfer();
      for (const { name, content } of list) data.items.add(new File([content], name));
      if (plain !== undefined) data.setData('text/plain', plain);
      return data;
    },
    { files, text },
  );
}

async function dragAndDrop(page, selector, content) {
  const dataTransfer = await transfer(page, content);
  await page.dispatchEvent(selector, 'dragenter', { dataTransfer });
  await page.dispatchEvent(selector, 'dragover', { dataTransfer });
  await page.dispatchEvent(selector, 'drop', { dataTransfer });
}

const overlayActive = (page) => page.$eval('#dragOverlay', (o) => o.classList.contains('is-active'));
const activeView = (page) => page.$eval('.win-view.is-active', (v) => v.dataset.view);

test('two vault files and one other dropped outside the zones: the two imported, the view unchanged', async () => {
  const { page, errors } = await englishPage();
  await dragAndDrop(page, '.win-view[data-view="create"] .win-page-title', {
    files: [
      { name: 'first.vault', content: vaultJson('drop-1', 'first.txt') },
      { name: 'photo.jpg', content: 'jpeg bytes' },
      { name: 'second.vault', content: vaultJson('drop-2', 'second.txt') },
    ],
  });
  assert.equal(await waitForToast(page, '2 vaults imported into the file manager.'), 'success');
  assert.deepEqual(
    (await storedRecords(page)).map((r) => r.id),
    ['drop-1', 'drop-2'],
  );
  assert.deepEqual(await activityMessages(page), ['Imported vault second.txt', 'Imported vault first.txt']);
  assert.equal(await activeView(page), 'create');
  assert.equal(await page.isVisible('#createFileName'), false, 'the other file is not selected');
  assert.equal(await overlayActive(page), false);
  await page.waitForFunction(() => document.getElementById('fmCount').textContent === '2');
  assert.deepEqual(errors, []);
});

test('a capitalised .VAULT counts as a vault file; a bad one counts as failed', async () => {
  const { page } = await englishPage();
  await openFileManager(page);
  await dragAndDrop(page, '#fmGrid', {
    files: [
      { name: 'REPORT.VAULT', content: vaultJson('upper', 'report.txt') },
      { name: 'broken.Vault', content: 'nope' },
    ],
  });
  await waitForToast(page, '1 vault imported into the file manager.');
  await waitForToast(page, 'One or more files are not valid vaults.');
  await page.waitForSelector('#fmGrid [data-id="upper"]');
  assert.equal(await activeView(page), 'filemanager');
});

test('a document dropped while the File manager shows goes to the Create view, selected with its size', async () => {
  const { page } = await englishPage();
  await openFileManager(page);
  await dragAndDrop(page, '.win-view[data-view="filemanager"]', {
    files: [
      { name: 'contract.pdf', content: 'x'.repeat(2048) },
      { name: 'second.txt', content: 'ignored' },
    ],
  });
  await page.waitForSelector('.win-view[data-view="create"].is-active');
  await page.waitForSelector('#createFileName:not(.is-hidden)');
  assert.equal(await page.textContent('#createFileName'), 'contract.pdf · 2.0 KB');
  assert.deepEqual(await page.$eval('#fileInput', (i) => [...i.files].map((f) => [f.name, f.size])), [
    ['contract.pdf', 2048],
  ]);
  assert.deepEqual(await storedRecords(page), []);
});

test('each drop zone keeps its own drop, a .vault file included', async () => {
  const { page } = await englishPage();
  const cases = [
    ['open', '#dropzoneOpen', '#openFileName', '#vaultInput'],
    ['create', '#dropzone', '#createFileName', '#fileInput'],
  ];
  for (const [view, zone, nameLine, input] of cases) {
    await page.click(`.win-nav__item[data-view="${view}"]`);
    await dragAndDrop(page, zone, { files: [{ name: 'kept.vault', content: vaultJson('zone-drop', 'kept.txt') }] });
    await page.waitForSelector(`${nameLine}:not(.is-hidden)`);
    assert.match(await page.textContent(nameLine), /^kept\.vault · /);
    assert.deepEqual(await page.$eval(input, (i) => [...i.files].map((f) => f.name)), ['kept.vault']);
    assert.equal(await activeView(page), view);
  }
  assert.deepEqual(await storedRecords(page), [], 'nothing imported');
  assert.equal(await page.locator('#toastRoot .win-toast').count(), 0);
});

test('dragged text shows the overlay; dropping it hides the overlay and does nothing else', async () => {
  const { page } = await englishPage();
  const dataTransfer = await transfer(page, { text: 'just some words' });
  await page.dispatchEvent('.win-view[data-view="create"]', 'dragenter', { dataTransfer });
  assert.equal(await overlayActive(page), true);
  await page.dispatchEvent('.win-view[data-view="create"]', 'dragover', { dataTransfer });
  await page.dispatchEvent('.win-view[data-view="create"]', 'drop', { dataTransfer });
  assert.equal(await overlayActive(page), false);
  assert.equal(await activeView(page), 'create');
  assert.equal(await page.isVisible('#createFileName'), false);
  assert.equal(await page.locator('#toastRoot .win-toast').count(), 0);
});

test('the overlay stays shown while a drag crosses nested elements and goes when it leaves the window', async () => {
  const { page } = await englishPage();
  const dataTransfer = await transfer(page, { files: [{ name: 'a.txt', content: 'a' }] });
  const path = ['.win-main', '.win-view[data-view="create"]', '#dropzone', '.win-dropzone__title'];
  const seen = [];
  // Moving inward: each element sends its enter before the previous one's leave.
  for (let i = 0; i < path.length; i += 1) {
    await page.dispatchEvent(path[i], 'dragenter', { dataTransfer });
    if (i > 0) await page.dispatchEvent(path[i - 1], 'dragleave', { dataTransfer });
    seen.push(await overlayActive(page));
  }
  // Back out, and out of the window.
  for (let i = path.length - 1; i > 0; i -= 1) {
    await page.dispatchEvent(path[i - 1], 'dragenter', { dataTransfer });
    await page.dispatchEvent(path[i], 'dragleave', { dataTransfer });
    seen.push(await overlayActive(page));
  }
  assert.deepEqual(seen, Array(seen.length).fill(true), 'no flicker');
  await page.dispatchEvent(path[0], 'dragleave', { dataTransfer });
  assert.equal(await overlayActive(page), false);
  // Extra leaves keep the count at 0: the next enter shows it, one leave hides it.
  await page.dispatchEvent('.win-main', 'dragleave', { dataTransfer });
  await page.dispatchEvent('.win-main', 'dragenter', { dataTransfer });
  assert.equal(await overlayActive(page), true);
  await page.dispatchEvent('.win-main', 'dragleave', { dataTransfer });
  assert.equal(await overlayActive(page), false);
});

test('the overlay covers the window above the views but lets drops reach what lies beneath', async () => {
  const { page } = await englishPage();
  const dataTransfer = await transfer(page, { files: [{ name: 'a.txt', content: 'a' }] });
  await page.dispatchEvent('.win-main', 'dragenter', { dataTransfer });
  const look = await page.evaluate(() => {
    const overlay = document.getElementById('dragOverlay');
    const box = overlay.getBoundingClientRect();
    const zone = document.getElementById('dropzone').getBoundingClientRect();
    const under = document.elementFromPoint(zone.x + zone.width / 2, zone.y + zone.height / 2);
    return {
      covers: box.x === 0 && box.y === 0 && box.width === innerWidth && box.height === innerHeight,
      text: overlay.textContent.trim(),
      hitsZone: Boolean(under?.closest('#dropzone')),
      visible: getComputedStyle(overlay).display !== 'none',
    };
  });
  assert.deepEqual(look, { covers: true, text: 'Drop the file here', hitsZone: true, visible: true });
});
