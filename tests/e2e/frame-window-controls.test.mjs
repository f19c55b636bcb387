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

test('close asks first, in the danger look; cancelling does nothing', async () => {
  const { page, context } = await startApp('full');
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

test('confirmed close: the bridge, else an information toast when no page opened this one', async () => {
  const cases = [
    ['full', [], ['close']],
    ['none', [['win-toast is-info', 'Chiusura non disponibile nel browser. Chiudi la scheda per uscire.']], []],
  ];
  for (const [bridge, shown, calls] of cases) {
    const { page, context } = await startApp(bridge);
    await page.click('#winClose');
    await page.click('#modalConfirmBtn');
    assert.deepEqual(await toasts(page), shown, bridge);
    assert.deepEqual(await bridgeCalls(page), calls, bridge);
    assert.equal(page.isClosed(), false);
    await context.close();
  }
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

test("the window controls carry their fixed English tooltips in either language; the theme toggle's follows it", async () => {
  const { page, context } = await startApp();
  for (const [language, theme] of [
    ['it', 'Tema'],
    ['en', 'Theme'],
  ]) {
    if (language === 'en') await page.click('#langSwitch');
    const titles = await page.$$eval('#winMinimize, #winMaximize, #winClose, #themeToggle', (els) =>
      els.map((el) => el.title),
    );
    assert.deepEqual(titles, [theme, 'Minimize', 'Maximize', 'Close'], language);
  }
  await context.close();
});
