// Share links: resolution at start (known, unknown, empty, vanished) and, in
// the desktop host, a click on one of the window's own share links.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, seedRecords, deleteStoredRecord, waitForToast, FAKE_BRIDGE } from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// A page with `records` stored and English chosen, then loaded at `path`
// under a controlled clock.
async function startAt(path, records = [], init) {
  const context = await app.browser.newContext({ viewport: { width: 1440, height: 900 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  await page.goto(`${app.server.url}/index.html`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate(() => localStorage.setItem('vault-lang', 'en'));
  await seedRecords(page, records);
  // Paused: time moves only when a test runs it.
  await page.clock.install({ time: Date.parse('2026-05-01T08:00:00.000Z') });
  await page.clock.pauseAt(Date.parse('2026-05-01T08:00:01.000Z'));
  await page.goto(`${app.server.url}${path}`);
  await page.waitForSelector('body[data-ready="true"]');
  return { page, errors };
}

const activeView = (page) => page.$eval('.win-view.is-active', (v) => v.dataset.view);
const dialogOpen = async (page) => (await page.locator('#modalPasswordInput').count()) === 1;

test('a link to a stored vault shows the File manager, then 300 ms later its password dialog', async () => {
  const { page, errors } = await startAt('/index.html?v=shared-1#frag', [
    fakeRecord('shared-1', { displayName: 'Holiday photos.zip' }),
  ]);
  await page.waitForFunction(() => document.querySelector('.win-view.is-active')?.dataset.view === 'filemanager');
  await page.waitForSelector('#fmGrid [data-id="shared-1"]');
  await page.clock.runFor(290);
  assert.equal(await dialogOpen(page), false);
  await page.clock.runFor(10);
  await page.waitForSelector('#modalPasswordInput');
  assert.equal(await page.textContent('.win-modal__text'), 'Vault: Holiday photos.zip');
  // The address keeps its parameter.
  assert.match(page.url(), /\?v=shared-1/);
  assert.deepEqual(errors, []);
});

test('an id no stored vault has: the error toast, and the Create view stays', async () => {
  const { page } = await startAt('/index.html?v=unknown-id', [fakeRecord('other')]);
  assert.equal(await waitForToast(page, 'The shared vault is not present on this device.'), 'error');
  await page.clock.runFor(1000);
  assert.equal(await activeView(page), 'create');
  assert.equal(await dialogOpen(page), false);
});

test('no link, or an empty one, does nothing', async () => {
  for (const path of ['/index.html', '/index.html?v=', '/index.html?x=shared-1']) {
    const { page } = await startAt(path, [fakeRecord('shared-1')]);
    // The first render has read the store once the count shows the record.
    await page.waitForFunction(() => document.getElementById('fmCount').textContent === '1');
    await page.clock.runFor(1000);
    assert.equal(await activeView(page), 'create', path);
    assert.equal(await page.locator('#toastRoot .win-toast').count(), 0, path);
    assert.equal(await dialogOpen(page), false, path);
  }
});

test('a vault removed in the 300 ms before the dialog: the same toast, no dialog', async () => {
  const { page } = await startAt('/index.html?v=brief', [fakeRecord('brief')]);
  await page.waitForFunction(() => document.querySelector('.win-view.is-active')?.dataset.view === 'filemanager');
  await deleteStoredRecord(page, 'brief');

  await page.clock.runFor(300);
  assert.equal(await waitForToast(page, 'The shared vault is not present on this device.'), 'error');
  assert.equal(await dialogOpen(page), false);
});

async function createVault(page, name) {
  await page.setInputFiles('#fileInput', { name, mimeType: 'text/plain', buffer: Buffer.from('shared content') });
  await page.fill('#password', 'share-pass-1');
  await page.fill('#confirmPassword', 'share-pass-1');
  await page.click('#createVaultBtn');
  await page.waitForFunction(() => !document.getElementById('shareLink').classList.contains('is-hidden'));
  return page.$eval('#shareLink', (a) => new URL(a.href).searchParams.get('v'));
}

test('inside the host a click on the shown share link leads to that vault in this window', async () => {
  const { page, errors } = await startAt('/index.html', [], FAKE_BRIDGE);
  await page.clock.resume();
  const id = await createVault(page, 'Clicked.txt');
  await page.clock.pauseAt(Date.now() + 60_000);
  let popups = 0;
  page.on('popup', () => {
    popups += 1;
  });
  await page.click('.win-nav__item[data-view="pdf"]');
  await page.click('#shareLink');
  await page.waitForFunction(() => document.querySelector('.win-view.is-active')?.dataset.view === 'filemanager');
  await page.clock.runFor(300);
  await page.waitForSelector('#modalPasswordInput');
  assert.equal(await page.textContent('.win-modal__text'), 'Vault: Clicked.txt');
  assert.equal(popups, 0);
  assert.equal(await page.evaluate(() => window.__dialogs.length), 0, 'no save dialog, no other host call');

  // Once the vault is gone from this device the link says so.
  await page.click('#modalCancelBtn');
  await deleteStoredRecord(page, id);
  await page.click('.win-nav__item[data-view="pdf"]');
  await page.click('#shareLink');
  assert.equal(await waitForToast(page, 'The shared vault is not present on this device.'), 'error');
  assert.equal(await page.$eval('.win-view.is-active', (v) => v.dataset.view), 'pdf');
  assert.deepEqual(errors, []);
});

test('in a plain browser the share link opens the application in a new tab, which resolves it', async () => {
  const { page } = await startAt('/index.html');
  await page.clock.resume();
  const id = await createVault(page, 'Tabbed.txt');
  await page.clock.pauseAt(Date.now() + 60_000);
  await page.click('.win-nav__item[data-view="pdf"]');
  const popup = page.waitForEvent('popup');
  await page.click('#shareLink');
  const tab = await popup;
  await tab.waitForSelector('body[data-ready="true"]');
  assert.equal(tab.url(), `${app.server.url}/index.html?v=${id}`);
  await tab.waitForFunction(() => document.querySelector('.win-view.is-active')?.dataset.view === 'filemanager');
  await tab.clock.runFor(300);
  await tab.waitForSelector('#modalPasswordInput');
  assert.equal(await tab.textContent('.win-modal__text'), 'Vault: Tabbed.txt');
  assert.equal(await activeView(page), 'pdf');
});
