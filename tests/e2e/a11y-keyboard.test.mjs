// Keyboard-only journeys: create a vault from a chosen file, open it, unlock
// it from the File manager, rename and delete it, switch views in the
// one-column layout and walk the details tabs, with nothing but Tab,
// Shift+Tab, Enter, Space, Escape and the arrow keys (and typing into fields).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setupApp, tempDir } from '../support/browser.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function startApp(viewport = { width: 1280, height: 800 }) {
  const opened = await app.newPage({ viewport });
  // Playwright turns on its file-chooser interception when the first listener
  // is added, and asynchronously: a key pressed right after waitForEvent can
  // open the picker before the interception is on, and the event never comes.
  // A listener from the start keeps it on for the whole page.
  opened.page.on('filechooser', () => {});
  await opened.page.waitForSelector('body[data-ready="true"]');
  return opened;
}

const focusMatches = (page, selector) => page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector);
const focusedId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

// Presses Tab (Shift+Tab with `back`) until the focus is on `selector`.
async function tabTo(page, selector, { back = false, limit = 80 } = {}) {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    if (await focusMatches(page, selector)) return;
  }
  throw new Error(`${selector} not reached by ${back ? 'Shift+Tab' : 'Tab'} (focus on ${await focusedId(page)})`);
}

const statusText = (page, id) => page.$eval(`#${id}`, (el) => el.textContent);
const waitStatus = (page, id, text) =>
  page.waitForFunction(([i, t]) => document.getElementById(i).textContent === t, [id, text]);
const cardControl = (id, action) => `#fmGrid .win-fm-card[data-id="${id}"] [data-action="${action}"]`;
// Waits until the focus settles on `selector` (a list redraw may move it there a frame later).
const focusLandsOn = (page, selector) => page.waitForFunction((s) => document.activeElement?.matches(s), selector);

test('create, open, unlock from the File manager, rename and delete, by keyboard alone', async () => {
  const { page, context, errors } = await startApp();
  const work = await tempDir();
  try {
    // Create: the browse button opens the picker.
    await tabTo(page, '#dropzone .win-dropzone__browse');
    const chooser = page.waitForEvent('filechooser');
    await page.keyboard.press('Enter');
    await (
      await chooser
    ).setFiles({ name: 'Łódź – résumé 日本.txt', mimeType: 'text/plain', buffer: Buffer.from('typed by keyboard') });
    assert.equal(await page.$eval('#createFileName', (el) => el.textContent), 'Łódź – résumé 日本.txt · 0.0 KB');

    await tabTo(page, '#password');
    await page.keyboard.type('secret-pass');
    await page.keyboard.press('Enter');
    assert.equal(
      await statusText(page, 'createStatus'),
      'Pronto a creare un vault.',
      'Enter does nothing while the form is incomplete',
    );
    await tabTo(page, '#confirmPassword');
    await page.keyboard.type('secret-pass');

    // The slider and the open-limit chips, on the way.
    await tabTo(page, '#securityLevel');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getAttribute('#securityLevel', 'aria-valuetext'), 'AES-192-GCM');
    await tabTo(page, '.max-open-option[data-value="3"]');
    await page.keyboard.press('Space');
    assert.deepEqual(
      await page.$$eval('.max-open-option', (chips) => chips.map((c) => c.getAttribute('aria-pressed'))),
      ['false', 'false', 'true', 'false', 'false'],
    );

    // Back to the confirm field: Enter now presses Create.
    await tabTo(page, '#confirmPassword', { back: true });
    await page.keyboard.press('Enter');
    await waitStatus(page, 'createStatus', 'Vault creato con successo.');
    const id = new URL(await page.$eval('#shareLinkAside', (el) => el.textContent)).searchParams.get('v');

    // The outcome takes the focus that waited for it, on the next step.
    await focusLandsOn(page, '#downloadVaultBtn');
    const download = page.waitForEvent('download');
    await page.keyboard.press('Enter');
    const vaultPath = join(work.dir, 'saved.vault');
    await (await download).saveAs(vaultPath);

    // Open it: the navigation, the Open view's browse button by Space, Enter in the password.
    await tabTo(page, '.win-nav__item[data-view="open"]', { back: true });
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('.win-nav__item[data-view="open"]', 'aria-current'), 'page');
    await tabTo(page, '#dropzoneOpen .win-dropzone__browse');
    const vaultChooser = page.waitForEvent('filechooser');
    await page.keyboard.press('Space');
    await (
      await vaultChooser
    ).setFiles({ name: 'saved.vault', mimeType: 'application/octet-stream', buffer: await readFile(vaultPath) });
    await tabTo(page, '#unlockPassword');
    await page.keyboard.type('secret-pass');
    await page.keyboard.press('Enter');
    await waitStatus(page, 'openStatus', 'Vault aperto correttamente.');
    assert.equal(await page.$eval('#openPreview', (el) => el.textContent), 'typed by keyboard');
    await focusLandsOn(page, '#downloadOpenBtn');

    // Unlock from the File manager: the dialog holds the focus, then gives it back.
    await tabTo(page, '.win-nav__item[data-view="filemanager"]', { back: true });
    await page.keyboard.press('Enter');
    await page.waitForSelector(cardControl(id, 'open'));
    await tabTo(page, cardControl(id, 'open'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('#modalPasswordInput');
    assert.equal(await focusedId(page), 'modalPasswordInput');
    await page.keyboard.type('secret-pass');
    const unlocked = page.waitForEvent('download');
    await page.keyboard.press('Enter');
    assert.equal((await unlocked).suggestedFilename(), 'Łódź – résumé 日本.txt');
    await page.waitForSelector('#modalRoot .win-modal', { state: 'detached' });
    await focusLandsOn(page, cardControl(id, 'open'));

    // Rename through the card menu.
    await tabTo(page, cardControl(id, 'menu'), { back: true });
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'open', 'the menu takes the focus');
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'rename');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#modalPromptInput');
    assert.equal(await focusedId(page), 'modalPromptInput');
    await page.keyboard.type('renamed.txt');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      (s) => document.querySelector(s)?.textContent === 'renamed.txt',
      `#fmGrid .win-fm-card[data-id="${id}"] .win-fm-card__name`,
    );
    await focusLandsOn(page, cardControl(id, 'menu'));

    // Delete: Escape first keeps the vault and the focus on the menu button.
    for (const confirm of [false, true]) {
      await page.keyboard.press('Enter');
      await page.keyboard.press('End');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'delete');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#modalConfirmBtn');
      assert.equal(await focusedId(page), 'modalCancelBtn', 'Cancel, the safe choice, takes the focus');
      if (!confirm) {
        await page.keyboard.press('Escape');
        assert.equal(await focusMatches(page, cardControl(id, 'menu')), true);
        continue;
      }
      await page.keyboard.press('Tab');
      assert.equal(await focusedId(page), 'modalConfirmBtn');
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 0);
    // The list is empty: the focus goes to the view's title rather than to nowhere.
    await focusLandsOn(page, '.win-view[data-view="filemanager"] .win-page-title');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await work.remove();
  }
});

test('one-column layout: the view switcher by keyboard, its search, and Escape', async () => {
  const { page, context } = await startApp({ width: 800, height: 600 });
  await page.keyboard.press('Tab');
  assert.equal(await focusedId(page), 'viewMenuBtn', 'the switcher is the first stop');
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#viewMenuBtn', 'aria-expanded'), 'true');
  assert.equal(await focusMatches(page, '.win-view-menu__item[data-view="create"][aria-current="page"]'), true);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.querySelector('.win-view.is-active').dataset.view), 'open');
  assert.equal(await page.getAttribute('#viewMenuBtn', 'aria-expanded'), 'false');
  assert.equal(await focusedId(page), 'viewMenuBtn', 'the focus is back on the switcher');

  await page.keyboard.press('Space');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#viewMenu').isVisible(), false, 'Escape closes');
  assert.equal(await focusedId(page), 'viewMenuBtn');

  await page.keyboard.press('Enter');
  await tabTo(page, '#viewMenuSearch');
  await page.keyboard.type('note');
  assert.equal(await page.evaluate(() => document.querySelector('.win-view.is-active').dataset.view), 'filemanager');
  assert.equal(await page.inputValue('#fmSearch'), 'note');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#viewMenu').isVisible(), false);
  assert.equal(await focusedId(page), 'fmSearch', 'Enter leaves the search for the filtered File manager');

  // Tabbing out of the panel closes it as well.
  await tabTo(page, '#viewMenuBtn', { back: true });
  await page.keyboard.press('Enter');
  await tabTo(page, '#viewMenuSearch');
  await page.keyboard.press('Tab');
  assert.equal(await page.locator('#viewMenu').isVisible(), false);
  await context.close();
});

test('the details tabs: one Tab stop, arrows, Home and End choose the tab', async () => {
  const { page, context } = await startApp();
  await tabTo(page, '.win-details__tab[aria-selected="true"]');
  const state = () =>
    page.evaluate(() => ({
      focused: document.activeElement.dataset.panel,
      selected: [...document.querySelectorAll('[role="tab"][aria-selected="true"]')].map((t) => t.dataset.panel),
      panel: document.querySelector('.win-details__panel.is-active').dataset.panel,
      tabStops: [...document.querySelectorAll('[role="tab"]')].filter((t) => t.tabIndex === 0).length,
    }));
  const keys = [
    ['ArrowRight', 'details'],
    ['End', 'share'],
    ['ArrowRight', 'preview'],
    ['ArrowLeft', 'share'],
    ['Home', 'preview'],
  ];
  for (const [key, panel] of keys) {
    await page.keyboard.press(key);
    assert.deepEqual(await state(), { focused: panel, selected: [panel], panel, tabStops: 1 }, key);
  }
  await context.close();
});

// Before the page's scripts: while window.__holdJobs is set, what the page
// sends its vault worker waits, so a job stays under way until released.
function holdWorkerJobs() {
  const send = Worker.prototype.postMessage;
  const held = [];
  window.__holdJobs = false;
  Worker.prototype.postMessage = function postMessage(...args) {
    if (!window.__holdJobs) return send.apply(this, args);
    held.push(() => send.apply(this, args));
    return undefined;
  };
  window.__releaseJobs = () => {
    window.__holdJobs = false;
    for (const go of held.splice(0)) go();
  };
}

test("a workflow's outcome takes the focus only where the user waits for it, and Tab goes on from there", async () => {
  const { page, context, errors } = await app.newPage({ init: holdWorkerJobs });
  try {
    await page.waitForSelector('body[data-ready="true"]');
    await page.setInputFiles('#fileInput', { name: 'note.txt', mimeType: 'text/plain', buffer: Buffer.from('note') });
    const described = await page.$$eval('#createVaultBtn, #downloadVaultBtn, #openVaultBtn, #downloadOpenBtn', (list) =>
      list.map((b) => b.getAttribute('aria-describedby')),
    );
    assert.deepEqual(described, ['createStatus', 'createStatus', 'openStatus', 'openStatus']);

    // Refused: the focus stays on Create, which the status line describes.
    await page.fill('#password', 'secret-pass');
    await page.focus('#createVaultBtn');
    await page.keyboard.press('Enter');
    await waitStatus(page, 'createStatus', 'La password deve essere inserita e coincidere.');
    assert.equal(await focusedId(page), 'createVaultBtn');

    // Done while the user waited on Create: Download .vault, then Tab to PDF Recap.
    await page.fill('#confirmPassword', 'secret-pass');
    await page.focus('#createVaultBtn');
    await page.keyboard.press('Enter');
    await waitStatus(page, 'createStatus', 'Vault creato con successo.');
    await focusLandsOn(page, '#downloadVaultBtn');
    await page.keyboard.press('Tab');
    assert.equal(await focusedId(page), 'downloadRecapPdfBtn');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedId(page), 'createVaultBtn', 'Shift+Tab goes back to Create');

    // Done while the user went on to another control: the focus stays there.
    await page.evaluate(() => {
      window.__holdJobs = true;
    });
    await page.keyboard.press('Enter');
    await waitStatus(page, 'createStatus', 'Crittografia in corso...');
    await page.focus('#saveToFileManager');
    const movedTo = await page.evaluate(() => document.activeElement.outerHTML);
    await page.evaluate(() => window.__releaseJobs());
    await waitStatus(page, 'createStatus', 'Vault creato con successo.');
    assert.equal(await page.evaluate(() => document.activeElement.outerHTML), movedTo, 'the focus stays put');

    // Done after Cancel: the Cancel button is gone, the focus back on Create.
    await page.evaluate(() => {
      window.__holdJobs = true;
    });
    await page.focus('#createVaultBtn');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#cancelCreateBtn:not(.is-hidden)');
    await page.focus('#cancelCreateBtn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('createStatus').classList.contains('is-error'));
    await page.evaluate(() => window.__releaseJobs());
    await focusLandsOn(page, '#createVaultBtn');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
