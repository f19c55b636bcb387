// The context menu: placement inside the window, items by id, and closing on
// the click after the one that opened it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { feedbackPageRoutes } from './feedback-page.mjs';

const VIEWPORT = { width: 1000, height: 700 };
let app;
before(async () => {
  app = await setupApp({ routes: await feedbackPageRoutes() });
});
after(async () => {
  await app?.close();
});

async function openPage() {
  const context = await app.browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  await page.goto(app.server.url + '/feedback.html');
  await page.waitForFunction(() => window.modules);
  await page.evaluate(() => {
    window.calls = [];
    // The card menu's shape: five items and a separator.
    window.cardMenu = () => [
      { id: 'open', label: 'Apri', icon: 'lock', action: () => window.calls.push('open') },
      { id: 'download', label: 'Scarica', icon: 'download', action: () => window.calls.push('download') },
      { id: 'copylink', label: 'Copia <link>', icon: 'copy', action: () => window.calls.push('copylink') },
      { id: 'rename', label: 'Rinomina', icon: 'pencil', action: () => window.calls.push('rename') },
      { separator: true },
      { id: 'delete', label: 'Elimina', icon: 'trash', danger: true, action: () => window.calls.push('delete') },
    ];
  });
  return { page, context };
}

const menuBox = (page) => page.locator('#ctxMenuRoot .win-ctxmenu').boundingBox();
const menuCount = (page) => page.locator('#ctxMenuRoot .win-ctxmenu').count();
const nextTurn = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 0)));

test('the menu opens at the point, but stays 210 px from the right and (entries × 34 + 20) px from the bottom', async () => {
  const { page, context } = await openPage();
  const cases = [
    { point: [100, 120], entries: 6, at: [100, 120] },
    { point: [VIEWPORT.width - 50, 120], entries: 6, at: [VIEWPORT.width - 210, 120] },
    { point: [300, VIEWPORT.height - 30], entries: 6, at: [300, VIEWPORT.height - 224] },
    { point: [VIEWPORT.width - 5, VIEWPORT.height - 5], entries: 2, at: [VIEWPORT.width - 210, VIEWPORT.height - 88] },
  ];
  for (const { point, entries, at } of cases) {
    await page.evaluate(
      ([x, y, n]) => window.modules.feedback.openContextMenu(x, y, window.cardMenu().slice(-n)),
      [...point, entries],
    );
    const box = await menuBox(page);
    assert.deepEqual([box.x, box.y], at, `menu opened at ${point}`);
  }
  assert.equal(await menuCount(page), 1, 'each opening replaces the menu');
  await context.close();
});

test('entries in order, labels as plain text, danger look, separators', async () => {
  const { page, context } = await openPage();
  await page.evaluate(() => window.modules.feedback.openContextMenu(10, 10, window.cardMenu()));
  const entries = await page.$$eval('#ctxMenuRoot .win-ctxmenu > *', (els) =>
    els.map((el) => ({
      kind: el.classList.contains('win-ctxmenu__sep') ? 'sep' : 'item',
      text: el.textContent,
      danger: el.classList.contains('is-danger'),
      icon: el.querySelector('use')?.getAttribute('href') ?? null,
    })),
  );
  assert.deepEqual(entries, [
    { kind: 'item', text: 'Apri', danger: false, icon: '#i-lock' },
    { kind: 'item', text: 'Scarica', danger: false, icon: '#i-download' },
    { kind: 'item', text: 'Copia <link>', danger: false, icon: '#i-copy' },
    { kind: 'item', text: 'Rinomina', danger: false, icon: '#i-pencil' },
    { kind: 'sep', text: '', danger: false, icon: null },
    { kind: 'item', text: 'Elimina', danger: true, icon: '#i-trash' },
  ]);
  const dangerColour = await page.locator('.win-ctxmenu__item.is-danger').evaluate((el) => getComputedStyle(el).color);
  assert.equal(dangerColour, 'rgb(196, 43, 28)');
  await context.close();
});

test('the opening click does not close the menu; the next click anywhere does', async () => {
  const { page, context } = await openPage();
  // A button that opens the menu on click, as a card's menu button does.
  await page.evaluate(() => {
    const btn = document.getElementById('fmImportBtn');
    btn.addEventListener('click', (e) =>
      window.modules.feedback.openContextMenu(e.clientX, e.clientY, window.cardMenu()),
    );
  });
  await page.evaluate(() => window.modules.frame.switchView('filemanager'));
  await page.click('#fmImportBtn');
  await nextTurn(page);
  assert.equal(await menuCount(page), 1);

  // A right click elsewhere leaves it open.
  await page.mouse.click(5, 300, { button: 'right' });
  assert.equal(await menuCount(page), 1);

  // A click on the separator closes it and runs nothing.
  await page.click('.win-ctxmenu__sep', { force: true });
  assert.equal(await menuCount(page), 0);

  await page.click('#fmImportBtn');
  await nextTurn(page);
  await page.mouse.click(600, 400);
  assert.equal(await menuCount(page), 0);
  assert.deepEqual(await page.evaluate(() => window.calls), []);
  await context.close();
});

test('a click on an item closes the menu and runs that item once; with a repeated id the first item counts', async () => {
  const { page, context } = await openPage();
  await page.evaluate(() => window.modules.feedback.openContextMenu(50, 50, window.cardMenu()));
  await nextTurn(page);
  await page.click('.win-ctxmenu__item[data-id="rename"]');
  assert.equal(await menuCount(page), 0);
  assert.deepEqual(await page.evaluate(() => window.calls), ['rename']);

  await page.evaluate(() =>
    window.modules.feedback.openContextMenu(50, 50, [
      { id: 'same', label: 'one', action: () => window.calls.push('one') },
      { id: 'same', label: 'two', action: () => window.calls.push('two') },
    ]),
  );
  await page.click('.win-ctxmenu__item >> text=two');
  assert.deepEqual(await page.evaluate(() => window.calls), ['rename', 'one']);
  await context.close();
});

test('keyboard: the menu takes the focus, arrows move over the items, Escape and Tab give it back, an item runs with the focus back on the opener', async () => {
  const { page, context } = await openPage();
  await page.evaluate(() => {
    window.cardMenu = (
      (items) => () =>
        items().map((item) =>
          item.separator
            ? item
            : {
                ...item,
                action: () => window.calls.push(`${item.id}@${document.activeElement.id}`),
              },
        )
    )(window.cardMenu);
    const btn = document.getElementById('fmImportBtn');
    btn.addEventListener('click', () => {
      const box = btn.getBoundingClientRect();
      window.modules.feedback.openContextMenu(box.left, box.bottom, window.cardMenu());
    });
    window.modules.frame.switchView('filemanager');
  });
  const focused = () => page.evaluate(() => document.activeElement.dataset.id ?? document.activeElement.id);
  const openByKey = async (key) => {
    await page.focus('#fmImportBtn');
    await page.keyboard.press(key);
    assert.equal(await menuCount(page), 1, `${key} opens the menu`);
  };

  await openByKey('Enter');
  assert.equal(await focused(), 'open');
  assert.equal(await page.locator('.win-ctxmenu').getAttribute('role'), 'menu');
  const moves = [
    ['ArrowDown', 'download'],
    ['ArrowDown', 'copylink'],
    ['ArrowDown', 'rename'],
    ['ArrowDown', 'delete'], // the separator is passed over
    ['ArrowDown', 'open'],
    ['ArrowUp', 'delete'],
    ['Home', 'open'],
    ['End', 'delete'],
    ['ArrowUp', 'rename'],
  ];
  for (const [key, expected] of moves) {
    await page.keyboard.press(key);
    assert.equal(await focused(), expected, key);
  }
  await page.keyboard.press('Escape');
  assert.equal(await menuCount(page), 0, 'Escape closes');
  assert.equal(await focused(), 'fmImportBtn', 'and gives the focus back');

  await openByKey(' ');
  await page.keyboard.press('Tab');
  assert.equal(await menuCount(page), 0, 'Tab closes');
  assert.equal(await focused(), 'fmImportBtn');

  await openByKey('Enter');
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  assert.equal(await menuCount(page), 0);
  assert.deepEqual(
    await page.evaluate(() => window.calls),
    ['rename@fmImportBtn'],
    'the action runs once, the focus already back',
  );
  await context.close();
});
