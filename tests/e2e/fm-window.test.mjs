// The File manager's windowed grid with thousands of vaults: only the cards
// in and near view are in the document, each placed where the geometry says
// and telling its place ("n of N"); scrolling reaches the last card; a search
// finds any vault and a sort starts from the first card of the new order;
// Tab and the arrow keys walk every card in order across the window's edges;
// a redraw deep in the list keeps the focus and the view; a focused card
// scrolled away does not pull the view back; a list drawn from memory still
// shows what another window stored.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, seedRecords, openFileManager, setEnglish } from './fm-support.mjs';
import { ROW_PX } from '../../ui/filemanager/fm-window.js';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const COUNT = 3000;
const BASE = Date.parse('2026-01-01T00:00:00.000Z');
const pad = (i) => String(i).padStart(5, '0');
const RECORDS = Array.from({ length: COUNT }, (_, i) =>
  fakeRecord(`l-${pad(i)}`, {
    displayName: `Vault ${pad(i)}`,
    createdAt: new Date(BASE + i * 60_000).toISOString(),
  }),
);
// Newest first: the default order.
const ALL_IDS = RECORDS.map((r) => r.id).reverse();

async function freshPage({ records = RECORDS, viewport } = {}) {
  const opened = await app.newPage(viewport ? { viewport } : {});
  await opened.page.waitForSelector('body[data-ready="true"]');
  await setEnglish(opened.page);
  await seedRecords(opened.page, records);
  await openFileManager(opened.page, { settled: false });
  await opened.page.waitForFunction(
    (n) => document.querySelector('#fmGrid .win-fm-card')?.getAttribute('aria-setsize') === String(n),
    records.length,
  );
  return opened;
}

// The cards in the document: id, place told, and top relative to the list.
const drawnCards = (page) =>
  page.evaluate(() => {
    const list = document.querySelector('#fmGrid .win-fm-cards');
    const top = list.getBoundingClientRect().top;
    return [...list.querySelectorAll('.win-fm-card')].map((c) => ({
      id: c.dataset.id,
      pos: Number(c.getAttribute('aria-posinset')),
      size: Number(c.getAttribute('aria-setsize')),
      top: Math.round(c.getBoundingClientRect().top - top),
    }));
  });
const columns = (page) =>
  page.evaluate(() => {
    const cards = [...document.querySelectorAll('#fmGrid .win-fm-card')];
    const left = cards[0].getBoundingClientRect().left;
    const next = cards.findIndex((c, i) => i > 0 && c.getBoundingClientRect().left === left);
    return next === -1 ? cards.length : next;
  });
const focused = (page) =>
  page.evaluate(() => {
    const control = document.activeElement;
    return { id: control?.closest('.win-fm-card')?.dataset.id, action: control?.dataset.action };
  });
const scrollTo = (page, top) =>
  page.evaluate((y) => {
    const main = document.querySelector('.win-main');
    main.scrollTop = y === 'end' ? main.scrollHeight : y;
    return new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
  }, top);

// Every card drawn is the one the order puts there, told as such, in its row.
function assertPlaced(cards, ids, cols, label) {
  for (const c of cards) {
    assert.equal(c.id, ids[c.pos - 1], `${label}: card ${c.pos}`);
    assert.equal(c.size, ids.length, `${label}: set size`);
    assert.equal(c.top, Math.floor((c.pos - 1) / cols) * ROW_PX, `${label}: card ${c.pos} in its row`);
  }
  const places = cards.map((c) => c.pos);
  assert.deepEqual(
    places,
    places.map((_, i) => places[0] + i),
    `${label}: contiguous and in order`,
  );
}

test('a long list draws only the cards near view, each in its place, and scrolls to its last card', async () => {
  const { page, errors } = await freshPage();
  const cols = await columns(page);
  let cards = await drawnCards(page);
  assert.ok(cards.length < 200, `${cards.length} cards drawn of ${COUNT}`);
  assert.equal(cards[0].pos, 1);
  assertPlaced(cards, ALL_IDS, cols, 'at the top');
  const height = await page.evaluate(() => document.querySelector('#fmGrid .win-fm-cards').offsetHeight);
  assert.equal(height, Math.ceil(COUNT / cols) * ROW_PX - 12, 'the list is as tall as all its rows');

  await scrollTo(page, 200_000);
  cards = await drawnCards(page);
  assert.ok(cards.length < 200);
  assertPlaced(cards, ALL_IDS, cols, 'in the middle');
  await scrollTo(page, 'end');
  cards = await drawnCards(page);
  assertPlaced(cards, ALL_IDS, cols, 'at the end');
  assert.equal(cards.at(-1).pos, COUNT, 'the last card is drawn at the end');
  const lastInView = await page.evaluate((id) => {
    const box = document.querySelector(`#fmGrid .win-fm-card[data-id="${id}"]`).getBoundingClientRect();
    const view = document.querySelector('.win-main').getBoundingClientRect();
    return box.top >= view.top && box.bottom <= view.bottom;
  }, ALL_IDS.at(-1));
  assert.equal(lastInView, true, 'the last card is in view');
  assert.equal(await page.textContent('#fmCount'), String(COUNT));
  assert.deepEqual(errors, []);
});

test('a search finds any vault and a sort starts from the first card of its order', async () => {
  const { page } = await freshPage();
  await scrollTo(page, 100_000);
  const deep = RECORDS[10];
  await page.fill('#fmSearch', deep.displayName);
  await page.waitForFunction((id) => {
    const cards = [...document.querySelectorAll('#fmGrid .win-fm-card')];
    return cards.length === 1 && cards[0].dataset.id === id && cards[0].getAttribute('aria-setsize') === '1';
  }, deep.id);
  await page.fill('#fmSearch', 'Vault 009');
  await page.waitForFunction(() => document.querySelector('#fmGrid .win-fm-card')?.dataset.id === 'l-00999');
  const matches = ALL_IDS.filter((id) => id >= 'l-00900' && id < 'l-01000');
  assertPlaced(await drawnCards(page), matches, await columns(page), 'a search');
  await page.fill('#fmSearch', '');
  await page.selectOption('#fmSort', 'date-asc');
  await scrollTo(page, 0);
  await page.waitForFunction(() => document.querySelector('#fmGrid .win-fm-card')?.dataset.id === 'l-00000');
  assertPlaced(await drawnCards(page), ALL_IDS.slice().reverse(), await columns(page), 'oldest first');
  assert.equal(await page.textContent('#fmCount'), String(COUNT));
});

test('Tab walks every card in order across the window, and Shift+Tab walks back', async () => {
  // A short window: 150 cards are several windows' worth.
  const records = RECORDS.slice(0, 150);
  const ids = records.map((r) => r.id).reverse();
  const { page, errors } = await freshPage({ records, viewport: { width: 900, height: 500 } });
  const drawn = (await drawnCards(page)).length;
  assert.ok(drawn < 100, `${drawn} of 150 cards drawn`);
  await page.focus(`#fmGrid .win-fm-card[data-id="${ids[0]}"] [data-action="menu"]`);
  const order = ['menu', 'open', 'download', 'delete'];
  const seen = [];
  for (let i = 0; i < ids.length * order.length; i += 1) {
    const at = await focused(page);
    seen.push(at.id);
    assert.equal(at.action, order[i % order.length], `control ${i}`);
    if (i < ids.length * order.length - 1) await page.keyboard.press('Tab');
  }
  assert.deepEqual(
    seen.filter((id, i) => i % order.length === 0),
    ids,
    'every card in order',
  );
  // From the last card back past the top of the window.
  for (let i = 0; i < 60 * order.length; i += 1) await page.keyboard.press('Shift+Tab');
  assert.deepEqual(await focused(page), { id: ids[ids.length - 61], action: 'delete' });
  assert.deepEqual(errors, []);
});

test('the arrow keys, Home and End walk the cards in order and bring each into view', async () => {
  const { page, errors } = await freshPage({ viewport: { width: 1200, height: 700 } });
  const cols = await columns(page);
  await page.focus(`#fmGrid .win-fm-card[data-id="${ALL_IDS[0]}"] [data-action="open"]`);
  const inView = () =>
    page.evaluate(() => {
      const box = document.activeElement.closest('.win-fm-card').getBoundingClientRect();
      const view = document.querySelector('.win-main').getBoundingClientRect();
      return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
    });
  for (let i = 1; i < 300; i += 1) {
    await page.keyboard.press('ArrowRight');
    const at = await focused(page);
    assert.deepEqual(at, { id: ALL_IDS[i], action: 'open' }, `ArrowRight ${i}`);
  }
  assert.equal(await inView(), true);
  await page.keyboard.press('ArrowDown');
  assert.equal((await focused(page)).id, ALL_IDS[299 + cols]);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  assert.equal((await focused(page)).id, ALL_IDS[298]);
  await page.keyboard.press('End');
  assert.deepEqual(await focused(page), { id: ALL_IDS.at(-1), action: 'open' });
  assert.equal(await inView(), true, 'End brings the last card into view');
  await page.keyboard.press('ArrowRight');
  assert.equal((await focused(page)).id, ALL_IDS.at(-1), 'nothing past the last card');
  await page.keyboard.press('Home');
  assert.deepEqual(await focused(page), { id: ALL_IDS[0], action: 'open' });
  assert.equal(await inView(), true);
  assert.deepEqual(errors, []);
});

test('a redraw deep in the list keeps the focus on its card and that card in view', async () => {
  const { page } = await freshPage();
  await scrollTo(page, 150_000);
  const target = await page.evaluate(() => {
    const view = document.querySelector('.win-main').getBoundingClientRect();
    return [...document.querySelectorAll('#fmGrid .win-fm-card')].find(
      (c) => c.getBoundingClientRect().top > view.top + 50,
    ).dataset.id;
  });
  const control = `#fmGrid .win-fm-card[data-id="${target}"] [data-action="open"]`;
  await page.focus(control);
  const inView = () =>
    page.evaluate((id) => {
      const box = document.querySelector(`#fmGrid .win-fm-card[data-id="${id}"]`).getBoundingClientRect();
      const view = document.querySelector('.win-main').getBoundingClientRect();
      return box.bottom > view.top && box.top < view.bottom;
    }, target);
  assert.equal(await inView(), true);
  // The language switch draws every card anew; clicked from script, as a
  // redraw the user did not ask for, so the focus is still in the list.
  await page.evaluate(() => document.getElementById('langSwitch').click());
  await page.waitForFunction((s) => document.activeElement?.matches(s), control);
  assert.equal(await page.evaluate((s) => document.querySelector(s).textContent, control), 'Apri');
  assert.equal(await inView(), true);
});

test('a focused card scrolled out of the window does not pull the view back', async () => {
  const { page } = await freshPage();
  await page.focus(`#fmGrid .win-fm-card[data-id="${ALL_IDS[0]}"] [data-action="open"]`);
  await scrollTo(page, 120_000);
  // Longer than the focus keeper waits before it moves the focus elsewhere.
  await page.waitForTimeout(500);
  const scrolled = await page.evaluate(() => document.querySelector('.win-main').scrollTop);
  assert.equal(scrolled, 120_000);
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('win-fm-cards')), true);
});

test('a list drawn from memory still shows what another window stored', async () => {
  const { page } = await freshPage();
  // Written behind the page's back, as another window would.
  await seedRecords(page, [
    fakeRecord('z-other', { displayName: 'Vault from elsewhere', createdAt: new Date(BASE).toISOString() }),
  ]);
  await page.fill('#fmSearch', 'elsewhere');
  await page.waitForFunction(() => {
    const cards = [...document.querySelectorAll('#fmGrid .win-fm-card')];
    return cards.length === 1 && cards[0].dataset.id === 'z-other';
  });
  await page.waitForFunction((n) => document.getElementById('fmCount').textContent === String(n), COUNT + 1);
});

test('after a restart the newest cards are drawn before the whole list is read', async () => {
  const opened = await app.newPage();
  const { page } = opened;
  await page.waitForSelector('body[data-ready="true"]');
  await setEnglish(page);
  await seedRecords(page, RECORDS);
  // The whole list is read with getAll on the cards store: it fails here,
  // so what is drawn can only be the head (read through the time index).
  await page.evaluate(() => localStorage.setItem('break-card-list', '1'));
  await page.addInitScript(() => {
    if (!localStorage.getItem('break-card-list')) return;
    const getAll = IDBObjectStore.prototype.getAll;
    IDBObjectStore.prototype.getAll = function (...args) {
      if (this.name === 'cards') throw new DOMException('The list cannot be read.', 'UnknownError');
      return getAll.apply(this, args);
    };
  });
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length > 0);
  const cards = await page.$$eval('#fmGrid .win-fm-card', (list) =>
    list.map((c) => [c.dataset.id, c.getAttribute('aria-posinset'), c.getAttribute('aria-setsize')]),
  );
  assert.deepEqual(
    cards,
    ALL_IDS.slice(0, cards.length).map((id, i) => [id, String(i + 1), '-1']),
    'the newest first, their total not known',
  );
  await page.evaluate(() => localStorage.removeItem('break-card-list'));
});
