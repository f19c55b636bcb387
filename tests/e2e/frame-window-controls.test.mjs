// Minimise, maximise and close: the host's window bridge when it has the
// operation, the page's own fallbacks otherwise.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const BRIDGES = {
  none: '',
  full: `window.vaultHost = {
    minimize: () => window.bridgeCalls.push('minimize'),
    toggleMaximize: () => window.bridgeCalls.push('toggleMaximize'),
    close: () => window.bridgeCalls.push('close'),
  };`,
  // A bridge without the operations counts as no bridge for each of them.
  empty: 'window.vaultHost = {};',
};

async function startApp(bridge = 'none', extraInit = '') {
  const opened = await app.newPage({ init: `window.bridgeCalls = []; ${BRIDGES[bridge]} ${extraInit}` });
  await opened.page.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

const toasts = (page) => page.$$eval('#toastRoot .win-toast', (els) => els.map((el) => [el.className, el.textContent]));
const bridgeCalls = (page) => page.evaluate(() => window.bridgeCalls);

test('minimise: the bridge when present, else an information toast', async () => {
  const cases = [
    ['none', [['win-toast is-info', 'La minimizzazione richiede il wrapper desktop.']], []],
    ['empty', [['win-toast is-info', 'La minimizzazione richiede il wrapper desktop.']], []],
    ['full', [], ['minimize']],
  ];
  for (const [bridge, shown, calls] of cases) {
    const { page, context, errors } = await startApp(bridge);
    await page.click('#winMinimize');
    assert.deepEqual(await toasts(page), shown, bridge);
    assert.deepEqual(await bridgeCalls(page), calls, bridge);
    assert.deepEqual(errors, [], bridge);
    await context.close();
  }
});

test('maximise: the bridge alone when present, else full screen on and off', async () => {
  const full = await startApp('full');
  await full.page.click('#winMaximize');
  assert.deepEqual(await bridgeCalls(full.page), ['toggleMaximize']);
  assert.equal(await full.page.evaluate(() => document.fullscreenElement), null);
  await full.context.close();

  const { page, context } = await startApp('none');
  await page.click('#winMaximize');
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
  await page.click('#winMaximize');
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(await toasts(page), []);
  await context.close();
});

test('maximise: a refused full-screen request is ignored without a message', async () => {
  const refuse = `Element.prototype.requestFullscreen = function () {
    window.refused = (window.refused || 0) + 1;
    return Promise.reject(new TypeError('Permissions check failed'));
  };`;
  const { page, context, errors } = await startApp('none', refuse);
  await page.click('#winMaximize');
  await page.waitForFunction(() => window.refused === 1);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  assert.deepEqual(await toasts(page), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('without a window bridge close asks first, in the danger look; cancelling does nothing', async () => {
  const { page, context } = await startApp('none');
  await page.click('#winClose');
  const dialog = await page.evaluate(() => ({
    title: document.querySelector('.win-modal__title').textContent,
    text: document.querySelector('.win-modal__text').textContent,
    confirm: document.getElementById('modalConfirmBtn').textContent,
    look: document.getElementById('modalConfirmBtn').className,
  }));
  assert.deepEqual(dialog, {
    title: "Chiudere l'applicazione?",
    text: 'Le operazioni in corso verranno interrotte.',
    confirm: 'Conferma',
    look: 'win-btn win-btn--danger',
  });
  await page.click('#modalCancelBtn');
  assert.equal(await page.locator('#modalRoot .win-modal').count(), 0);
  assert.deepEqual(await bridgeCalls(page), []);
  assert.deepEqual(await toasts(page), []);
  await context.close();
});

test('confirmed close without a window bridge: an information toast when no page opened this one', async () => {
  const { page, context } = await startApp('none');
  await page.click('#winClose');
  await page.click('#modalConfirmBtn');
  assert.deepEqual(await toasts(page), [
    ['win-toast is-info', 'Chiusura non disponibile nel browser. Chiudi la scheda per uscire.'],
  ]);
  assert.equal(page.isClosed(), false);
  await context.close();
});

test("with the host's window bridge and no job running, close closes at once, and so may the desktop's close", async () => {
  const guard = `window.vaultHost.guardClose = (fn) => { window.closeGuard = fn; };`;
  const { page, context } = await startApp('full', guard);
  assert.equal(await page.evaluate(() => window.closeGuard()), true);
  await page.click('#winClose');
  assert.equal(await page.locator('#modalRoot .win-modal').count(), 0);
  assert.deepEqual(await bridgeCalls(page), ['close']);
  assert.deepEqual(await toasts(page), []);
  await context.close();
});

test("the title bar with the host's window bridge: a drag moves, a double click maximises, a right click shows the menu", async () => {
  const moves = `Object.assign(window.vaultHost, {
    startMove: () => window.bridgeCalls.push('startMove'),
    showMenu: () => window.bridgeCalls.push('showMenu'),
  });`;
  const { page, context } = await startApp('full', moves);
  const box = await page.locator('.win-titlebar__spacer').boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const drag = async (from, dx) => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(from.x + dx * i, from.y);
    await page.mouse.up();
  };
  // Under the threshold nothing moves; past it, one move per press.
  await drag(at, 0.5);
  assert.deepEqual(await bridgeCalls(page), []);
  await drag(at, 10);
  assert.deepEqual(await bridgeCalls(page), ['startMove']);
  // The bar's own controls keep their presses.
  const search = await page.locator('#globalSearch').boundingBox();
  await drag({ x: search.x + 10, y: search.y + 5 }, 10);
  await page.dblclick('#langSwitch');
  assert.deepEqual(await bridgeCalls(page), ['startMove']);
  await page.mouse.dblclick(at.x, at.y);
  assert.deepEqual(await bridgeCalls(page), ['startMove', 'toggleMaximize']);
  const prevented = await page.evaluate(() => {
    const bar = document.querySelector('.win-titlebar__title');
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
    bar.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(prevented, true);
  assert.deepEqual(await bridgeCalls(page), ['startMove', 'toggleMaximize', 'showMenu']);
  await context.close();

  // A plain browser's title bar does none of it.
  const plain = await startApp('none');
  await plain.page.mouse.dblclick(at.x, at.y);
  assert.equal(await plain.page.evaluate(() => document.fullscreenElement), null);
  await plain.context.close();
});

test('confirmed close of a page opened by another page closes its window', async () => {
  const { page: opener, context } = await startApp('none');
  const [popup] = await Promise.all([
    context.waitForEvent('page'),
    opener.evaluate(() => {
      window.open(location.href, '_blank');
    }),
  ]);
  await popup.waitForFunction(() => document.body.dataset.ready === 'true');
  await popup.click('#winClose');
  // The confirm closes the page under an input-driven click, which then fails
  // with "target closed"; press it from the page's next turn instead.
  const closed = popup.waitForEvent('close');
  await popup.evaluate(() => {
    setTimeout(() => document.getElementById('modalConfirmBtn').click());
  });
  await closed;
  assert.equal(popup.isClosed(), true);
  await context.close();
});

test("the window controls carry their fixed English tooltips in either language, and names a screen reader speaks in it; the theme toggle's follows it", async () => {
  const { page, context } = await startApp();
  for (const [language, theme, names] of [
    ['it', 'Tema', ['Riduci a icona', 'Ingrandisci', 'Chiudi']],
    ['en', 'Theme', ['Minimize', 'Maximize', 'Close']],
  ]) {
    if (language === 'en') await page.click('#langSwitch');
    const titles = await page.$$eval('#winMinimize, #winMaximize, #winClose, #themeToggle', (els) =>
      els.map((el) => el.title),
    );
    assert.deepEqual(titles, [theme, 'Minimize', 'Maximize', 'Close'], language);
    const spoken = await page.$$eval('#winMinimize, #winMaximize, #winClose', (els) =>
      els.map((el) => el.getAttribute('aria-label')),
    );
    assert.deepEqual(spoken, names, language);
  }
  await context.close();
});
