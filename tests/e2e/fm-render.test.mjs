// The File manager list: counters, search, the six orders with ties, empty
// states, cards, badges at their boundaries, menus, and an unreadable store.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, seedRecords, openFileManager, cardIds, card, setEnglish } from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function freshPage(options) {
  const opened = await app.newPage(options);
  await opened.page.waitForSelector('body[data-ready="true"]');
  return opened;
}

const counters = (page) =>
  page.evaluate(() => [
    document.getElementById('fmCount').textContent,
    document.getElementById('statusFileCount').textContent,
  ]);
const emptyState = (page) =>
  page.evaluate(() => ({
    shown: !document.getElementById('fmEmpty').classList.contains('is-hidden'),
    title: document.getElementById('fmEmptyTitle').textContent,
    text: document.getElementById('fmEmptyText').textContent,
  }));

async function typeSearch(page, text) {
  await page.fill('#fmSearch', text);
}

test('an empty store shows the empty state, a search on it the no-results state', async () => {
  const { page, errors } = await freshPage();
  await setEnglish(page);
  await openFileManager(page);
  await page.waitForFunction(() => document.getElementById('fmEmptyTitle').textContent === 'No saved vaults');
  assert.deepEqual(await emptyState(page), {
    shown: true,
    title: 'No saved vaults',
    text: 'Create a new vault or import an existing .vault file.',
  });
  assert.deepEqual(await counters(page), ['0', '0']);
  await typeSearch(page, 'x');
  await page.waitForFunction(() => document.getElementById('fmEmptyTitle').textContent.startsWith('No results'));
  assert.deepEqual(await emptyState(page), { shown: true, title: 'No results for the current search.', text: '' });
  assert.deepEqual(await counters(page), ['0', '0']);
  assert.deepEqual(errors, []);
});

const RECORDS = [
  fakeRecord('id-1', { displayName: 'Quarterly Report', size: 300, createdAt: '2026-03-01T10:00:00.000Z' }),
  fakeRecord('id-2', { displayName: 'photo.png', size: 1200, createdAt: '2026-03-02T10:00:00.000Z' }),
  fakeRecord('id-3', { displayName: 'notes one.txt', size: 300, createdAt: '2026-03-01T10:00:00.000Z' }),
  fakeRecord('id-4', { displayName: '', fileName: 'Zeta.bin', size: undefined, createdAt: '2026-02-01T00:00:00.000Z' }),
  fakeRecord('id-5', { displayName: '<b>bold</b> & co', size: 50, createdAt: '2026-04-01T00:00:00.000Z' }),
];

test('search filters by lower-cased substring while the counters show every vault', async () => {
  const { page } = await freshPage();
  await seedRecords(page, RECORDS);
  await openFileManager(page);
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 5);
  assert.deepEqual(await counters(page), ['5', '5']);
  const cases = [
    ['REPORT', ['id-1']],
    [' ', ['id-5', 'id-1', 'id-3']], // names holding a blank, newest first
    ['report ', []],
    ['zeta', ['id-4']],
    ['<B>', ['id-5']],
    ['', ['id-5', 'id-2', 'id-1', 'id-3', 'id-4']],
  ];
  for (const [term, expected] of cases) {
    await typeSearch(page, term);
    if (expected.length === 0) {
      await page.waitForFunction(() => document.getElementById('fmGrid').children.length === 0);
      assert.equal((await emptyState(page)).title, 'Nessun risultato per la ricerca corrente.');
    } else {
      // Wait for this term's list, not just its length: two terms in a row may
      // both show one card.
      await page
        .waitForFunction(
          (ids) =>
            JSON.stringify([...document.querySelectorAll('#fmGrid .win-fm-card')].map((c) => c.dataset.id)) ===
            JSON.stringify(ids),
          expected,
          { timeout: 10_000 },
        )
        .catch(() => {});
    }
    assert.deepEqual(await cardIds(page), expected, `term ${JSON.stringify(term)}`);
    assert.deepEqual(await counters(page), ['5', '5']);
  }
  // Markup in a name is shown as text.
  assert.equal(await card(page, 'id-5').locator('.win-fm-card__name').textContent(), '<b>bold</b> & co');
  assert.equal(await page.locator('#fmGrid b').count(), 0);
});

test('the six orders, ties kept in id order', async () => {
  const { page } = await freshPage();
  await seedRecords(page, RECORDS);
  await openFileManager(page);
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 5);
  const cases = [
    ['date-asc', ['id-4', 'id-1', 'id-3', 'id-2', 'id-5']],
    ['name-asc', ['id-5', 'id-3', 'id-2', 'id-1', 'id-4']],
    ['name-desc', ['id-4', 'id-1', 'id-2', 'id-3', 'id-5']],
    ['size-desc', ['id-2', 'id-1', 'id-3', 'id-5', 'id-4']],
    ['size-asc', ['id-4', 'id-5', 'id-1', 'id-3', 'id-2']],
    ['date-desc', ['id-5', 'id-2', 'id-1', 'id-3', 'id-4']],
  ];
  for (const [mode, expected] of cases) {
    await page.selectOption('#fmSort', mode);
    await page.waitForFunction(
      (first) => document.querySelector('#fmGrid .win-fm-card')?.dataset.id === first,
      expected[0],
    );
    assert.deepEqual(await cardIds(page), expected, mode);
  }
});

test('the title bar search switches to the File manager; clearing it stays there unfiltered', async () => {
  const { page } = await freshPage();
  await seedRecords(page, RECORDS);
  await page.fill('#globalSearch', 'photo');
  await page.waitForSelector('.win-view[data-view="filemanager"].is-active');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 1);
  assert.equal(await page.inputValue('#fmSearch'), 'photo');
  assert.deepEqual(await cardIds(page), ['id-2']);
  await page.fill('#globalSearch', '');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 5);
  assert.ok(await page.isVisible('.win-view[data-view="filemanager"].is-active'));
  assert.equal(await page.inputValue('#fmSearch'), '');
  // The view's own field does not write back into the title bar.
  await typeSearch(page, 'zeta');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 1);
  assert.equal(await page.inputValue('#globalSearch'), '');
});

test('a card shows name, size and date, its badges and its actions', async () => {
  const { page } = await freshPage();
  await setEnglish(page);
  await seedRecords(page, [
    fakeRecord('c1', { displayName: 'Budget 2026.xlsx', size: 1280, maxOpens: 3, openCount: 1, keyLength: 128 }),
  ]);
  await openFileManager(page);
  const c = card(page, 'c1');
  await c.waitFor();
  const name = c.locator('.win-fm-card__name');
  assert.equal(await name.textContent(), 'Budget 2026.xlsx');
  assert.equal(await name.getAttribute('title'), 'Budget 2026.xlsx');
  const expectedDate = await page.evaluate(() => new Date('2026-03-01T10:00:00.000Z').toLocaleString('en-US'));
  assert.equal(await c.locator('.win-fm-card__meta').textContent(), `1.3 KB · ${expectedDate}`);
  assert.deepEqual(await c.locator('.win-fm-badge').allTextContents(), ['2 opens left', 'AES-128']);
  assert.equal(await c.locator('[data-action="open"]').textContent(), 'Open');
  assert.equal(await c.locator('[data-action="download"]').getAttribute('title'), 'Download');
  assert.equal(await c.locator('[data-action="delete"]').getAttribute('title'), 'Delete');
  assert.equal(await c.locator('[data-action="menu"]').getAttribute('title'), 'More actions');
  // Switching the language redraws the cards.
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.querySelector('#fmGrid [data-action="open"]')?.textContent === 'Apri');
  assert.deepEqual(await c.locator('.win-fm-badge').allTextContents(), ['2 aperture rimaste', 'AES-128']);
  assert.equal(await c.locator('[data-action="menu"]').getAttribute('title'), 'Altre azioni');
});

test('a card with an expiry or an open limit says its rules are kept on this device only', async () => {
  const { page } = await freshPage();
  await setEnglish(page);
  await seedRecords(page, [
    fakeRecord('limited', { maxOpens: 3 }),
    fakeRecord('expiring', { expiresAt: '2099-01-01T00:00:00.000Z' }),
    fakeRecord('used-up', { maxOpens: 1, openCount: 1 }),
    fakeRecord('free'),
  ]);
  await openFileManager(page);
  const notes = () =>
    page.$$eval('#fmGrid .win-fm-card', (cards) =>
      Object.fromEntries(
        cards.map((c) => {
          const note = c.querySelector('[data-role="badges"] .win-fm-rules-note');
          return [c.dataset.id, note && [note.textContent, note.title]];
        }),
      ),
    );
  const english = [
    'Rules on this device only',
    'The expiry and the open limit are kept by this app on this device: a copy of the file elsewhere is not bound by them.',
  ];
  assert.deepEqual(await notes(), { limited: english, expiring: english, 'used-up': english, free: null });
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.querySelector('#fmGrid [data-action="open"]')?.textContent === 'Apri');
  assert.deepEqual((await notes()).limited, [
    'Regole solo su questo dispositivo',
    'Scadenza e limite di aperture sono applicati da questa app su questo dispositivo: una copia del file altrove non ne è vincolata.',
  ]);
  // The Create view says the same beside the two fields, and each names it.
  await page.click('.win-nav__item[data-view="create"]');
  assert.equal(await page.textContent('#rulesLocalNote'), (await notes()).limited[1]);
  assert.equal(await page.getAttribute('#maxOpenSelector', 'aria-describedby'), 'rulesLocalNote');
});

test('badges at their boundaries', async () => {
  const { page } = await freshPage();
  await setEnglish(page);
  const now = Date.parse('2026-05-10T12:00:00.000Z');
  await page.clock.setFixedTime(now);
  const at = (ms) => new Date(ms).toISOString();
  const cases = [
    [
      'b-expiry-now',
      { expiresAt: at(now) },
      [
        ['Expired', 'danger'],
        ['AES-256', 'neutral'],
      ],
    ],
    [
      'b-expiry-soon',
      { expiresAt: at(now + 1000) },
      [
        ['DATE', 'neutral'],
        ['AES-256', 'neutral'],
      ],
    ],
    [
      'b-one-left',
      { maxOpens: 1, openCount: 0 },
      [
        ['1 open left', 'warning'],
        ['AES-256', 'neutral'],
      ],
    ],
    [
      'b-two-left',
      { maxOpens: 3, openCount: 1 },
      [
        ['2 opens left', 'neutral'],
        ['AES-256', 'neutral'],
      ],
    ],
    [
      'b-exhausted',
      { maxOpens: 2, openCount: 2 },
      [
        ['Opens exhausted', 'danger'],
        ['AES-256', 'neutral'],
      ],
    ],
    [
      'b-both',
      { expiresAt: at(now - 1), maxOpens: 1, openCount: 5, keyLength: 192 },
      [
        ['Expired', 'danger'],
        ['Opens exhausted', 'danger'],
        ['AES-192', 'neutral'],
      ],
    ],
    ['b-none', { openCount: 9 }, [['AES-256', 'neutral']]],
  ];
  await seedRecords(
    page,
    cases.map(([id, fields]) => fakeRecord(id, fields)),
  );
  await openFileManager(page);
  await page.waitForFunction((n) => document.querySelectorAll('#fmGrid .win-fm-card').length === n, cases.length);
  const soon = await page.evaluate((iso) => new Date(iso).toLocaleString('en-US'), at(now + 1000));
  for (const [id, , expected] of cases) {
    const badges = await card(page, id)
      .locator('.win-fm-badge')
      .evaluateAll((nodes) =>
        nodes.map((n) => [
          n.textContent,
          n.classList.contains('is-danger') ? 'danger' : n.classList.contains('is-warning') ? 'warning' : 'neutral',
        ]),
      );
    assert.deepEqual(
      badges,
      expected.map(([label, tone]) => [label === 'DATE' ? soon : label, tone]),
      id,
    );
  }
  // Tones are drawn in their colours.
  const colors = await page.evaluate(() =>
    ['b-one-left', 'b-exhausted', 'b-none'].map(
      (id) => getComputedStyle(document.querySelector(`[data-id="${id}"] .win-fm-badge`)).color,
    ),
  );
  assert.equal(new Set(colors).size, 3);
});

test('the menu button and a right click open the card menu', async () => {
  const { page } = await freshPage({ viewport: { width: 1440, height: 900 } });
  await setEnglish(page);
  await seedRecords(page, [fakeRecord('m1')]);
  await openFileManager(page);
  const menuButton = card(page, 'm1').locator('[data-action="menu"]');
  await menuButton.click();
  const menu = page.locator('#ctxMenuRoot .win-ctxmenu');
  await menu.waitFor();
  const entries = await menu
    .locator(':scope > *')
    .evaluateAll((nodes) =>
      nodes.map((n) =>
        n.classList.contains('win-ctxmenu__sep')
          ? '---'
          : `${n.dataset.id}:${n.textContent}${n.classList.contains('is-danger') ? '!' : ''}`,
      ),
    );
  assert.deepEqual(entries, [
    'open:Open',
    'download:Download',
    'copylink:Copy link',
    'rename:Rename',
    '---',
    'delete:Delete!',
  ]);
  const button = await menuButton.boundingBox();
  const placed = await menu.boundingBox();
  assert.ok(Math.abs(placed.x - button.x) < 1, `menu left ${placed.x} vs button ${button.x}`);
  assert.ok(Math.abs(placed.y - (button.y + button.height + 4)) < 1, `menu top ${placed.y}`);

  // Right click anywhere on the card: the menu at the pointer, the page's own menu suppressed.
  await page.mouse.click(5, 5);
  await menu.waitFor({ state: 'detached' });
  const box = await card(page, 'm1').locator('.win-fm-card__badges').boundingBox();
  // The listener is in place before the click, and the answer is waited for
  // with a timeout, so a lost event fails instead of hanging.
  await page.evaluate(() => {
    window.addEventListener(
      'contextmenu',
      (event) => {
        window.__menuPrevented = event.defaultPrevented;
      },
      { once: true },
    );
  });
  await page.mouse.click(box.x + 5, box.y + 5, { button: 'right' });
  const prevented = await page
    .waitForFunction(() => window.__menuPrevented !== undefined, null, { timeout: 10_000 })
    .then(() => page.evaluate(() => window.__menuPrevented));
  assert.equal(prevented, true);
  const atPointer = await menu.boundingBox();
  assert.ok(Math.abs(atPointer.x - (box.x + 5)) < 1 && Math.abs(atPointer.y - (box.y + 5)) < 1);
});

test('an unreadable store leaves the list and the counters as they were', async () => {
  const { page } = await freshPage();
  await seedRecords(page, RECORDS.slice(0, 2));
  await openFileManager(page);
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length === 2);
  await seedRecords(page, RECORDS.slice(2));
  await page.evaluate(() => {
    window.__getAllCalls = 0;
    IDBObjectStore.prototype.getAll = function broken() {
      window.__getAllCalls += 1;
      throw new DOMException('The store cannot be read.', 'UnknownError');
    };
  });
  // The store's own count (5) goes up while the listing read still waits
  // for a frame; a sort then starts a second render before the first read
  // fails. Frames are held so that order is certain.
  await page.evaluate(() => {
    window.__heldFrames = [];
    window.__realFrame = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => window.__heldFrames.push(callback);
  });
  await openFileManager(page, { settled: false });
  await page.waitForFunction(() => document.getElementById('fmCount').textContent === '5');
  await page.selectOption('#fmSort', 'name-asc');
  await page.evaluate(() => {
    window.requestAnimationFrame = window.__realFrame;
    for (const callback of window.__heldFrames) requestAnimationFrame(callback);
  });
  await page.waitForFunction(() => window.__getAllCalls >= 2);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
  assert.deepEqual(await counters(page), ['2', '2']);
  assert.deepEqual(await cardIds(page), ['id-2', 'id-1']);
});
