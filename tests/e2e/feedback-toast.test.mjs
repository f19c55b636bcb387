// Toasts: stacking order, icon by type, plain text, and their timing under a
// controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { feedbackPageRoutes } from './feedback-page.mjs';

let app;
before(async () => {
  app = await setupApp({ routes: await feedbackPageRoutes() });
});
after(async () => {
  await app?.close();
});

async function openPage() {
  const context = await app.browser.newContext();
  const page = await context.newPage();
  await page.clock.install({ time: new Date('2026-03-01T10:00:00Z') });
  await page.goto(app.server.url + '/feedback.html');
  await page.waitForFunction(() => window.modules);
  // From here on time moves only when the test moves it.
  await page.clock.pauseAt(new Date('2026-03-01T10:01:00Z'));
  return { page, context };
}

const toastState = (page) =>
  page.$$eval('#toastRoot .win-toast', (items) =>
    items.map((el) => ({
      text: el.textContent,
      classes: el.className,
      icon: el.querySelector('use')?.getAttribute('href'),
    })),
  );

test('toasts stack newest at the bottom and each leaves after its own time', async () => {
  const { page, context } = await openPage();
  await page.evaluate(() => window.modules.feedback.toast('first'));
  await page.clock.runFor(1000);
  await page.evaluate(() => window.modules.feedback.toast('second', 'success', 8000));
  assert.deepEqual(
    (await toastState(page)).map((t) => t.text),
    ['first', 'second'],
  );

  // The first was shown at 0 ms: it starts fading at 3200 ms and is gone 200 ms later.
  await page.clock.runFor(2199);
  assert.ok(!(await toastState(page))[0].classes.includes('is-leaving'));
  await page.clock.runFor(1);
  assert.ok((await toastState(page))[0].classes.includes('is-leaving'));
  await page.clock.runFor(199);
  assert.equal((await toastState(page)).length, 2);
  await page.clock.runFor(1);
  assert.deepEqual(
    (await toastState(page)).map((t) => t.text),
    ['second'],
  );

  // The second, with 8000 ms, was shown at 1000 ms.
  await page.clock.runFor(8999 - 3400);
  assert.equal((await toastState(page)).length, 1);
  assert.ok(!(await toastState(page))[0].classes.includes('is-leaving'));
  await page.clock.runFor(1 + 200);
  assert.deepEqual(await toastState(page), []);
  await context.close();
});

test('each type has its class and icon; unknown types take the information icon', async () => {
  const { page, context } = await openPage();
  const cases = [
    { args: ['a'], classes: 'win-toast is-info', icon: '#i-info' },
    { args: ['b', 'success'], classes: 'win-toast is-success', icon: '#i-success' },
    { args: ['c', 'error'], classes: 'win-toast is-error', icon: '#i-error' },
    { args: ['d', 'warning'], classes: 'win-toast is-warning', icon: '#i-info' },
  ];
  for (const { args } of cases) await page.evaluate((a) => window.modules.feedback.toast(...a), args);
  const shown = await toastState(page);
  assert.deepEqual(
    shown.map(({ classes, icon }) => ({ classes, icon })),
    cases.map(({ classes, icon }) => ({ classes, icon })),
  );
  // The icon colour follows the type.
  const colours = await page.$$eval('#toastRoot .win-toast__icon', (icons) =>
    icons.map((i) => getComputedStyle(i).color),
  );
  assert.deepEqual(colours, ['rgb(0, 95, 184)', 'rgb(14, 112, 14)', 'rgb(196, 43, 28)', 'rgb(0, 95, 184)']);
  await context.close();
});

test('a message with markup is shown as the characters it holds', async () => {
  const { page, context } = await openPage();
  const message = '<img src=x onerror="window.hit=1"><b>bold</b> & "q"';
  await page.evaluate((m) => window.modules.feedback.toast(m, 'error'), message);
  const toast = page.locator('#toastRoot .win-toast');
  assert.equal(await toast.textContent(), message);
  assert.equal(await toast.locator('img, b').count(), 0);
  assert.equal(await page.evaluate(() => window.hit), undefined);
  await context.close();
});

test('toasts lie above an open dialog, in the bottom-right corner', async () => {
  const { page, context } = await openPage();
  await page.evaluate(() => {
    window.modules.feedback.confirmModal({ title: 'T', text: 'x' });
    window.modules.feedback.toast('over the dialog');
  });
  const toast = page.locator('#toastRoot .win-toast');
  await toast.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
  const box = await toast.boundingBox();
  const viewport = page.viewportSize();
  assert.ok(Math.abs(viewport.width - 16 - (box.x + box.width)) < 1, `right edge 16 px in: ${JSON.stringify(box)}`);
  assert.ok(Math.abs(viewport.height - 40 - (box.y + box.height)) < 1, `bottom edge 40 px up: ${JSON.stringify(box)}`);
  const z = await page.evaluate(() =>
    ['toastRoot', 'modalRoot'].map((id) => Number(getComputedStyle(document.getElementById(id)).zIndex)),
  );
  assert.ok(z[0] > z[1]);
  await context.close();
});
