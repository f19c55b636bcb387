// A list of thousands of vaults goes in a screenful first and the rest in
// batches, into blocks of cards: what that can break for the user. Tab moves
// on past the last card drawn, a search finds a card not drawn yet, the focus
// and the place in view stay across a redraw, the blocks line up as one grid
// and never take a click meant for a card, and a list drawn from memory still
// shows what another window stored. Frames are held with the page clock where
// the "not drawn yet" moment matters.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, seedRecords, openFileManager, cardIds, setEnglish } from './fm-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// More than three blocks of cards (840 each).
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

async function freshPage(viewport) {
  const opened = await app.newPage(viewport ? { viewport } : {});
  await opened.page.waitForSelector('body[data-ready="true"]');
  await setEnglish(opened.page);
  await seedRecords(opened.page, RECORDS);
  return opened;
}

const cardCount = (page) => page.evaluate(() => document.querySelectorAll('#fmGrid .win-fm-card').length);
const allDrawn = (page) =>
  page.waitForFunction((n) => document.querySelectorAll('#fmGrid .win-fm-card').length === n, COUNT, {
    timeout: 60_000,
  });
const focusedCardId = (page) => page.evaluate(() => document.activeElement?.closest('.win-fm-card')?.dataset.id);

// No frame comes until the test lets time run: the first screenful is in,
// the rest waits.
async function openHeld(page) {
  const now = BASE + COUNT * 60_000;
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1000);
  await openFileManager(page, { settled: false });
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length > 0);
  const held = await cardCount(page);
  assert.ok(held < COUNT / 10, `only a first screenful goes in before a frame (${held} cards)`);
  return held;
}

test('Tab on the last card drawn moves on to the next card, not out of the list', async () => {
  const { page, errors } = await freshPage();
  const held = await openHeld(page);
  await page.focus(`#fmGrid .win-fm-card[data-id="${ALL_IDS[held - 1]}"] [data-action="delete"]`);
  await page.keyboard.press('Tab');
  assert.equal(await focusedCardId(page), ALL_IDS[held]);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedCardId(page), ALL_IDS[held - 1], 'Shift+Tab comes back');
  // The cards drawn early are those the list shows at their places.
  const drawn = await cardIds(page);
  assert.deepEqual(drawn, ALL_IDS.slice(0, drawn.length));
  await page.clock.runFor(60_000);
  await allDrawn(page);
  assert.deepEqual(await cardIds(page), ALL_IDS);
  assert.deepEqual(errors, []);
});

test('a search finds a card that was not drawn yet', async () => {
  const { page } = await freshPage();
  const held = await openHeld(page);
  const deep = RECORDS[10];
  assert.ok(ALL_IDS.indexOf(deep.id) > held);
  await page.fill('#fmSearch', deep.displayName);
  await page.waitForFunction((id) => {
    const cards = [...document.querySelectorAll('#fmGrid .win-fm-card')];
    return cards.length === 1 && cards[0].dataset.id === id;
  }, deep.id);
  assert.equal(await page.textContent('#fmCount'), String(COUNT));
});

test('a redraw deep in the list keeps the focus on its card and that card in view', async () => {
  const { page } = await freshPage();
  await openFileManager(page, { settled: false });
  await allDrawn(page);
  const target = ALL_IDS[2200];
  const control = `#fmGrid .win-fm-card[data-id="${target}"] [data-action="open"]`;
  await page.focus(control);
  const inView = () =>
    page.evaluate((id) => {
      const box = document.querySelector(`#fmGrid .win-fm-card[data-id="${id}"]`).getBoundingClientRect();
      const view = document.querySelector('.win-main').getBoundingClientRect();
      return box.bottom > view.top && box.top < view.bottom;
    }, target);
  assert.ok(await page.evaluate(() => document.querySelector('.win-main').scrollTop > 50_000));
  assert.equal(await inView(), true);
  // The language switch draws every card anew; clicked from script, as a
  // redraw the user did not ask for, so the focus is still in the list.
  await page.evaluate(() => document.getElementById('langSwitch').click());
  await page.waitForFunction((s) => document.activeElement?.matches(s), control);
  assert.equal(await page.evaluate((s) => document.querySelector(s).textContent, control), 'Apri');
  assert.equal(await inView(), true);
  await allDrawn(page);
  assert.equal(await inView(), true);
  assert.equal(await focusedCardId(page), target);
});

// Where the blocks meet, the cards sit as in one grid: the first card of a
// block in the first column, one row below the block before, 12 px apart,
// and a point just inside a card's bottom edge belongs to that card.
test('the blocks of cards line up as one grid at every column count', async () => {
  for (const width of [900, 1200, 1500, 1900]) {
    const { page } = await freshPage({ width, height: 700 });
    await openFileManager(page, { settled: false });
    await allDrawn(page);
    const seam = await page.evaluate(() => {
      const cards = document.querySelectorAll('#fmGrid .win-fm-card');
      const left = (i) => Math.round(cards[i].getBoundingClientRect().left);
      const columns = [...cards].findIndex((c, i) => i > 0 && left(i) === left(0));
      // Bring the seam of the first two blocks into view so both are laid out.
      cards[840].scrollIntoView({ block: 'center' });
      const last = cards[839].getBoundingClientRect();
      const rowStart = cards[839 - (839 % columns)].getBoundingClientRect();
      const next = cards[840].getBoundingClientRect();
      const hit = document.elementFromPoint(last.left + last.width / 2, last.bottom - 2);
      return {
        columns,
        nextInFirstColumn: Math.round(next.left) === left(0),
        lastInItsColumn: Math.round(last.left) === left(839 % columns),
        rowGap: Math.round(next.top - rowStart.bottom),
        hitOwnCard: hit?.closest('.win-fm-card') === cards[839],
      };
    });
    const label = `${width}px, ${seam.columns} columns`;
    assert.ok(seam.columns > 0, label);
    assert.equal(840 % seam.columns, 0, `${label}: a block ends on a whole row`);
    assert.deepEqual(
      { ...seam, columns: undefined },
      { columns: undefined, nextInFirstColumn: true, lastInItsColumn: true, rowGap: 12, hitOwnCard: true },
      label,
    );
    await page.close();
  }
});

test('a list drawn from memory still shows what another window stored', async () => {
  const { page } = await freshPage();
  await openFileManager(page, { settled: false });
  await allDrawn(page);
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
