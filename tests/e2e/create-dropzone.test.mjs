// The drop zones of the Create and Open views: the drag look, the first file
// of a drop only, one picker per click and the name line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { storedRecords } from './fm-support.mjs';
import { ready, showView } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// Drags `files` ({ name, type, size }) onto the zone step by step, as the
// browser would send the events; returns the zone's look while dragging.
function dragOnto(page, zoneId, files, { drop = true } = {}) {
  return page.evaluate(
    ({ zoneId, files, drop }) => {
      const zone = document.getElementById(zoneId);
      const child = zone.querySelector('.win-dropzone__title');
      const transfer = new DataTransfer();
      for (const f of files) transfer.items.add(new File([new Uint8Array(f.size)], f.name, { type: f.type }));
      const fire = (target, type) =>
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      const seen = [];
      fire(zone, 'dragenter');
      fire(zone, 'dragover');
      seen.push(zone.classList.contains('is-dragover'));
      // moving onto a child: enter the child, then leave the zone itself
      fire(child, 'dragenter');
      fire(zone, 'dragleave');
      fire(child, 'dragover');
      seen.push(zone.classList.contains('is-dragover'));
      if (drop) {
        fire(child, 'drop');
      } else {
        fire(child, 'dragleave');
      }
      seen.push(zone.classList.contains('is-dragover'));
      return seen;
    },
    { zoneId, files, drop },
  );
}

const chosenNames = (page, inputId) => page.$eval(`#${inputId}`, (el) => [...el.files].map((f) => f.name));

test('dropping three files on the Create zone selects only the first and shows its name and size', async () => {
  const { page, context, errors } = await app.newPage();
  await ready(page);
  const looks = await dragOnto(page, 'dropzone', [
    { name: 'first.pdf', type: 'application/pdf', size: 1280 },
    { name: 'second.vault', type: '', size: 10 },
    { name: 'third.txt', type: 'text/plain', size: 10 },
  ]);
  assert.deepEqual(looks, [true, true, false]);
  assert.deepEqual(await chosenNames(page, 'fileInput'), ['first.pdf']);
  assert.deepEqual(
    await page.$eval('#createFileName', (el) => ({ text: el.textContent, hidden: el.classList.contains('is-hidden') })),
    { text: 'first.pdf · 1.3 KB', hidden: false },
  );
  assert.deepEqual(errors, []);
  await context.close();
});

test('a .vault file dropped on the Create zone is selected there, not imported', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  await dragOnto(page, 'dropzone', [{ name: 'x.vault', type: '', size: 2 }]);
  assert.deepEqual(await chosenNames(page, 'fileInput'), ['x.vault']);
  assert.deepEqual(await storedRecords(page), []);
  await context.close();
});

test('the Open zone takes its drop whatever the type, and a drag that leaves removes the look', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  await showView(page, 'open');
  assert.deepEqual(
    await dragOnto(page, 'dropzoneOpen', [{ name: 'notes.txt', type: 'text/plain', size: 0 }], { drop: false }),
    [true, true, false],
  );
  assert.deepEqual(await chosenNames(page, 'vaultInput'), []);
  assert.equal(await page.$eval('#openFileName', (el) => el.classList.contains('is-hidden')), true);
  await dragOnto(page, 'dropzoneOpen', [
    { name: 'notes.txt', type: 'text/plain', size: 0 },
    { name: 'b.vault', type: '', size: 1 },
  ]);
  assert.deepEqual(await chosenNames(page, 'vaultInput'), ['notes.txt']);
  assert.equal(await page.$eval('#openFileName', (el) => el.textContent), 'notes.txt · 0 KB');
  assert.equal(await page.$eval('.win-view.is-active', (el) => el.dataset.view), 'open');
  await context.close();
});

test('a click anywhere on a zone opens its picker once', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  for (const [zone, input, view] of [
    ['dropzone', 'fileInput', 'create'],
    ['dropzoneOpen', 'vaultInput', 'open'],
  ]) {
    await showView(page, view);
    await page.evaluate((input) => {
      window.__pickerClicks = 0;
      document.getElementById(input).addEventListener('click', () => {
        window.__pickerClicks += 1;
      });
    }, input);
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.click(`#${zone} .win-dropzone__title`),
    ]);
    assert.equal(await page.evaluate(() => window.__pickerClicks), 1, zone);
    assert.equal(chooser.isMultiple(), false);
    await chooser.setFiles({ name: `${view}.vault`, mimeType: 'application/octet-stream', buffer: Buffer.from('{}') });
    assert.match(
      await page.$eval(`#${zone} .win-dropzone__file`, (el) => el.textContent),
      new RegExp(`^${view}\\.vault · `),
    );
  }
  await context.close();
});
