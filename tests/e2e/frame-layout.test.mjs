// The window grid at its breakpoints, the state every start begins in, and
// the page-wide rules (no page scrolling, no text selection outside inputs).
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

async function startApp(viewport) {
  const opened = await app.newPage({ viewport });
  await opened.page.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

const frame = (page) =>
  page.evaluate(() => {
    const box = (selector) => {
      const el = document.querySelector(selector);
      const r = el.getBoundingClientRect();
      return getComputedStyle(el).display === 'none' ? null : { x: r.x, width: r.width, height: r.height };
    };
    return {
      titlebar: box('.win-titlebar'),
      nav: box('.win-nav'),
      main: box('.win-main'),
      details: box('.win-details'),
      statusbar: box('.win-statusbar'),
      search: box('.win-search'),
      mainPadding: getComputedStyle(document.querySelector('.win-main')).padding,
      titleSize: getComputedStyle(document.querySelector('.win-view.is-active .win-page-title')).fontSize,
      pageScrolls:
        document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
    };
  });

test('breakpoints: three columns above 1200 px, two up to 1200, one up to 800', async () => {
  const cases = [
    { width: 1201, nav: 260, details: 320, search: true, padding: '22px 30px', title: '26px' },
    { width: 1200, nav: 230, details: null, search: true, padding: '22px 30px', title: '26px' },
    { width: 801, nav: 230, details: null, search: true, padding: '22px 30px', title: '26px' },
    { width: 800, nav: null, details: null, search: false, padding: '16px', title: '22px' },
  ];
  for (const c of cases) {
    const { page, context, errors } = await startApp({ width: c.width, height: 700 });
    const f = await frame(page);
    const label = `at ${c.width} px`;
    assert.equal(f.nav?.width ?? null, c.nav, `navigation ${label}`);
    assert.equal(f.details?.width ?? null, c.details, `details pane ${label}`);
    assert.equal(f.search !== null, c.search, `search box ${label}`);
    assert.equal(f.main.width, c.width - (c.nav ?? 0) - (c.details ?? 0), `main area ${label}`);
    assert.equal(f.mainPadding, c.padding, label);
    assert.equal(f.titleSize, c.title, label);
    assert.deepEqual([f.titlebar.width, f.titlebar.height], [c.width, 40], `title bar spans the window ${label}`);
    assert.deepEqual([f.statusbar.width, f.statusbar.height], [c.width, 28], `status bar spans the window ${label}`);
    assert.equal(f.main.height, 700 - 40 - 28, label);
    assert.equal(f.pageScrolls, false, label);
    assert.deepEqual(errors, [], label);
    await context.close();
  }
});

test('every start shows the Create view, the Preview tab and a ready status bar', async () => {
  const { page, context } = await startApp();
  const state = await page.evaluate(() => ({
    views: [...document.querySelectorAll('.win-view.is-active')].map((v) => v.dataset.view),
    items: [...document.querySelectorAll('.win-nav__item.is-active')].map((v) => v.dataset.view),
    tabs: [...document.querySelectorAll('.win-details__tab.is-active')].map((v) => v.dataset.panel),
    panels: [...document.querySelectorAll('.win-details__panel.is-active')].map((v) => v.dataset.panel),
    status: document.getElementById('statusText').textContent,
    dot: document.getElementById('statusDot').className,
    count: [document.getElementById('fmCount').textContent, document.getElementById('statusFileCount').textContent],
  }));
  assert.deepEqual(state, {
    views: ['create'],
    items: ['create'],
    tabs: ['preview'],
    panels: ['preview'],
    status: 'Pronto',
    dot: 'win-statusbar__dot',
    count: ['0', '0'],
  });
  await context.close();
});

test('ordinary text cannot be selected; what the user types can', async () => {
  const { page, context } = await startApp();
  await page.click('.win-view.is-active .win-page-title', { clickCount: 3 });
  assert.equal(await page.evaluate(() => getSelection().toString()), '');
  await page.keyboard.press('Control+A');
  assert.equal(await page.evaluate(() => getSelection().toString()), '');

  await page.click('#password');
  await page.keyboard.type('typed text');
  await page.keyboard.press('Control+A');
  const selected = await page.evaluate(() => {
    const input = document.getElementById('password');
    return input.value.slice(input.selectionStart, input.selectionEnd);
  });
  assert.equal(selected, 'typed text');
  await context.close();
});

test('the layers above the grid stack in their order and the drag overlay lets the pointer through', async () => {
  const { page, context } = await startApp();
  const layers = await page.evaluate(() =>
    ['dragOverlay', 'modalRoot', 'ctxMenuRoot', 'toastRoot'].map((id) => {
      const style = getComputedStyle(document.getElementById(id));
      return [id, Number(style.zIndex), style.pointerEvents];
    }),
  );
  assert.deepEqual(
    layers.map(([id, z]) => [id, z]),
    [
      ['dragOverlay', 900],
      ['modalRoot', 1000],
      ['ctxMenuRoot', 1100],
      ['toastRoot', 1300],
    ],
  );
  assert.equal(layers[0][2], 'none');
  // Shown, the overlay still leaves clicks to what lies beneath.
  await page.evaluate(() => document.getElementById('dragOverlay').classList.add('is-active'));
  assert.equal(await page.locator('#dragOverlay').isVisible(), true);
  await page.click('.win-nav__item[data-view="open"]');
  assert.equal(await page.getAttribute('.win-view[data-view="open"]', 'class'), 'win-view is-active');
  await context.close();
});

test('is-hidden hides an element whatever its other rules', async () => {
  const { page, context } = await startApp();
  const display = await page.evaluate(() => {
    const el = document.querySelector('.win-view.is-active');
    el.classList.add('is-hidden');
    return getComputedStyle(el).display;
  });
  assert.equal(display, 'none');
  await context.close();
});
