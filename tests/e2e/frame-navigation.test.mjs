// Views and navigation, details tabs, keyboard shortcuts, the title bar's
// search, the reveal buttons and the status bar.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { feedbackPageRoutes } from './feedback-page.mjs';
import { fakeRecord, seedRecords } from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp({ routes: await feedbackPageRoutes() });
});
after(async () => {
  await app?.close();
});

// Records, after the page's own handlers, whether each key press had its
// default action suppressed.
const RECORD_KEYS = `window.addEventListener('keydown', (e) => {
  (window.keyLog ||= []).push({ key: e.key, prevented: e.defaultPrevented });
});`;

async function startApp(viewport) {
  const opened = await app.newPage({ viewport, init: RECORD_KEYS });
  await opened.page.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

const active = (page) =>
  page.evaluate(() => ({
    views: [...document.querySelectorAll('.win-view.is-active')].map((v) => v.dataset.view),
    items: [...document.querySelectorAll('.win-nav__item.is-active')].map((v) => v.dataset.view),
  }));
const lastKey = (page) => page.evaluate(() => window.keyLog.at(-1));

test('a navigation click makes its view and item the only active ones; the details tab stays', async () => {
  const { page, context } = await startApp();
  await page.click('.win-details__tab[data-panel="share"]');
  for (const view of ['open', 'filemanager', 'pdf', 'activity', 'create']) {
    await page.click(`.win-nav__item[data-view="${view}"]`);
    assert.deepEqual(await active(page), { views: [view], items: [view] });
    assert.equal(await page.locator('.win-view.is-active .win-page-title').isVisible(), true);
  }
  const tabs = await page.evaluate(() => ({
    tabs: [...document.querySelectorAll('.win-details__tab.is-active')].map((v) => v.dataset.panel),
    panels: [...document.querySelectorAll('.win-details__panel.is-active')].map((v) => v.dataset.panel),
    visible: [...document.querySelectorAll('.win-details__panel')]
      .filter((p) => p.offsetParent)
      .map((v) => v.dataset.panel),
  }));
  assert.deepEqual(tabs, { tabs: ['share'], panels: ['share'], visible: ['share'] });
  await context.close();
});

test('Ctrl+N and Ctrl+O switch views anywhere, ignoring Shift, Alt and letter case', async () => {
  const { page, context } = await startApp();
  const cases = [
    { press: 'Control+o', view: 'open' },
    { press: 'Control+n', view: 'create' },
    { press: 'Control+Shift+O', view: 'open' },
    { press: 'Control+Shift+N', view: 'create' },
    { press: 'Control+Alt+o', view: 'open' },
    { press: 'Control+Alt+Shift+N', view: 'create' },
  ];
  for (const { press, view } of cases) {
    await page.keyboard.press(press);
    assert.deepEqual(await active(page), { views: [view], items: [view] }, press);
    assert.equal((await lastKey(page)).prevented, true, press);
  }
  // Inside a text field: the view switches, the field gets no letter.
  await page.click('#password');
  await page.keyboard.press('Control+o');
  assert.deepEqual(await active(page), { views: ['open'], items: ['open'] });
  await page.click('#unlockPassword');
  await page.keyboard.type('ab');
  await page.keyboard.press('Control+n');
  assert.deepEqual(await active(page), { views: ['create'], items: ['create'] });
  assert.equal(await page.inputValue('#unlockPassword'), 'ab');
  await context.close();
});

test('other keys pass untouched', async () => {
  const { page, context } = await startApp();
  await page.click('#password');
  for (const press of ['Control+a', 'Control+b', 'n', 'Shift+O', 'Alt+n']) {
    await page.keyboard.press(press);
    assert.equal((await lastKey(page)).prevented, false, press);
    assert.deepEqual(await active(page), { views: ['create'], items: ['create'] }, press);
  }
  await context.close();
});

test('Ctrl+N while a dialog is open switches the view behind it; the dialog stays', async () => {
  const { page, context } = await startApp();
  await page.click('#winClose');
  await page.keyboard.press('Control+o');
  assert.deepEqual(await active(page), { views: ['open'], items: ['open'] });
  await page.keyboard.press('Control+N');
  assert.deepEqual(await active(page), { views: ['create'], items: ['create'] });
  assert.equal(await page.locator('#modalRoot .win-modal').count(), 1);
  await context.close();
});

test('Ctrl+F focuses the search field; with it hidden, the File manager search; Ctrl+O then moves the focus along', async () => {
  const wide = await startApp();
  await wide.page.click('#password');
  await wide.page.keyboard.press('Control+F');
  assert.equal(await wide.page.evaluate(() => document.activeElement.id), 'globalSearch');
  assert.equal((await lastKey(wide.page)).prevented, true);
  await wide.context.close();

  // The one-column layout hides the title bar search: the typing goes to the
  // File manager's own search, never to the field that had the focus.
  const narrow = await startApp({ width: 800, height: 600 });
  await narrow.page.click('#password');
  await narrow.page.keyboard.press('Control+f');
  assert.equal((await lastKey(narrow.page)).prevented, true);
  assert.deepEqual(await active(narrow.page), { views: ['filemanager'], items: ['filemanager'] });
  assert.equal(await narrow.page.evaluate(() => document.activeElement.id), 'fmSearch');
  await narrow.page.keyboard.type('abc');
  assert.deepEqual([await narrow.page.inputValue('#fmSearch'), await narrow.page.inputValue('#password')], ['abc', '']);
  // Switching by keys moves a focus the switch hid to the new view's title,
  // so the next Tab is inside the view shown.
  await narrow.page.keyboard.press('Control+o');
  assert.deepEqual(await active(narrow.page), { views: ['open'], items: ['open'] });
  await narrow.page.keyboard.press('Tab');
  assert.equal(await narrow.page.evaluate(() => document.activeElement.closest('.win-view')?.dataset.view), 'open');
  await narrow.context.close();
});

test('the title bar search filters the File manager, fills its field and enters its view; emptying it stays there', async () => {
  const { page, context } = await startApp();
  await seedRecords(page, [
    fakeRecord('a1', { displayName: 'report.pdf' }),
    fakeRecord('a2', { displayName: 'Photo.png' }),
  ]);
  const cards = () => page.$$eval('#fmGrid .win-fm-card', (els) => els.map((el) => el.dataset.id).sort());
  await page.fill('#globalSearch', 'REP');
  assert.deepEqual(await active(page), { views: ['filemanager'], items: ['filemanager'] });
  assert.equal(await page.inputValue('#fmSearch'), 'REP');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 1);
  assert.deepEqual(await cards(), ['a1']);

  await page.fill('#globalSearch', '');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);
  assert.deepEqual(await active(page), { views: ['filemanager'], items: ['filemanager'] });
  assert.equal(await page.inputValue('#fmSearch'), '');

  // Emptying the field elsewhere does not switch views.
  await page.fill('#globalSearch', 'x');
  await page.click('.win-nav__item[data-view="pdf"]');
  await page.fill('#globalSearch', '');
  assert.deepEqual(await active(page), { views: ['pdf'], items: ['pdf'] });

  // The view's own field does not copy back.
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.fill('#fmSearch', 'own');
  assert.equal(await page.inputValue('#globalSearch'), '');
  await context.close();
});

test('each reveal button switches its own password field', async () => {
  const { page, context } = await startApp();
  for (const id of ['password', 'confirmPassword', 'unlockPassword']) {
    const view = id === 'unlockPassword' ? 'open' : 'create';
    await page.click(`.win-nav__item[data-view="${view}"]`);
    const types = () =>
      page.$$eval('input[id="password"], #confirmPassword, #unlockPassword', (els) =>
        Object.fromEntries(els.map((e) => [e.id, e.type])),
      );
    const before = await types();
    await page.click(`.win-field__reveal[data-toggle-for="${id}"]`);
    assert.deepEqual(await types(), { ...before, [id]: 'text' }, id);
    await page.click(`.win-field__reveal[data-toggle-for="${id}"]`);
    assert.deepEqual(await types(), before, id);
  }
  await context.close();
});

test('setStatus: busy and error colour the dot, anything else leaves it green', async () => {
  const context = await app.browser.newContext();
  const page = await context.newPage();
  await page.goto(app.server.url + '/feedback.html');
  await page.waitForFunction(() => window.modules);
  const cases = [
    ['busy', 'In elaborazione...', 'win-statusbar__dot is-busy', 'rgb(255, 185, 0)'],
    ['error', 'Errore', 'win-statusbar__dot is-error', 'rgb(196, 43, 28)'],
    ['', 'Pronto', 'win-statusbar__dot', 'rgb(14, 112, 14)'],
    ['busy', 'x', 'win-statusbar__dot is-busy', 'rgb(255, 185, 0)'],
    ['done', 'Completato', 'win-statusbar__dot', 'rgb(14, 112, 14)'],
  ];
  for (const [state, text, classes, colour] of cases) {
    const shown = await page.evaluate(
      ([s, tx]) => {
        window.modules.frame.setStatus(s, tx);
        const dot = document.getElementById('statusDot');
        return [
          document.getElementById('statusText').textContent,
          dot.className,
          getComputedStyle(dot).backgroundColor,
        ];
      },
      [state, text],
    );
    assert.deepEqual(shown, [text, classes, colour], state);
  }
  await context.close();
});
