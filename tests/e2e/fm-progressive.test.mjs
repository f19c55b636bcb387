// A long File manager list goes in a screenful first and the rest on the
// next frame: every card ends up present once and in order, a search or a
// redraw started while cards are still going in shows only its own cards,
// and a redraw keeps the place the user scrolled to. Frames are held with
// the page clock so the "still going in" moment can be acted on.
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

const COUNT = 400;
const BASE = Date.parse('2026-01-01T00:00:00.000Z');
const pad = (i) => String(i).padStart(4, '0');
// Newer records have higher numbers; every other one is an "alpha".
const RECORDS = Array.from({ length: COUNT }, (_, i) =>
  fakeRecord(`p-${pad(i)}`, {
    displayName: `Vault ${pad(i)} ${i % 2 ? 'beta' : 'alpha'}`,
    createdAt: new Date(BASE + i * 60_000).toISOString(),
  }),
);
const newestFirst = (records) => records.map((r) => r.id).reverse();
const ALL_IDS = newestFirst(RECORDS);
const ALPHA_IDS = newestFirst(RECORDS.filter((r) => r.displayName.endsWith('alpha')));

async function freshPage() {
  const opened = await app.newPage();
  await opened.page.waitForSelector('body[data-ready="true"]');
  await setEnglish(opened.page);
  await seedRecords(opened.page, RECORDS);
  return opened;
}

const cardCount = (page) => page.evaluate(() => document.querySelectorAll('#fmGrid .win-fm-card').length);
const counters = (page) =>
  page.evaluate(() => [
    document.getElementById('fmCount').textContent,
    document.getElementById('statusFileCount').textContent,
  ]);

async function waitForIds(page, ids) {
  await page
    .waitForFunction(
      (wanted) =>
        JSON.stringify([...document.querySelectorAll('#fmGrid .win-fm-card')].map((c) => c.dataset.id)) === wanted,
      JSON.stringify(ids),
      { timeout: 15_000 },
    )
    .catch(() => {});
  assert.deepEqual(await cardIds(page), ids);
}

// With the clock installed no frame comes until the test lets time run: the
// first screenful is in, the rest waits.
async function holdFrames(page) {
  const now = BASE + COUNT * 60_000;
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1000);
}

async function openHeld(page) {
  await holdFrames(page);
  await openFileManager(page, { settled: false });
  await page.waitForFunction(() => document.querySelectorAll('#fmGrid .win-fm-card').length > 0);
  const held = await cardCount(page);
  assert.ok(held < COUNT, `only a first screenful goes in before a frame (${held} cards)`);
  assert.deepEqual(await cardIds(page), ALL_IDS.slice(0, held));
  return held;
}

// Resolves after the tasks the held frames queued have run.
const settled = (page) =>
  page.evaluate(
    () =>
      new Promise((ok) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => ok();
        channel.port2.postMessage(null);
      }),
  );

// Records every card that is in the document when a mutation is seen and
// does not pass `keep`.
async function watchForStrayCards(page, keepSource) {
  await page.evaluate((source) => {
    const keep = (0, eval)(source);
    window.__strays = [];
    new MutationObserver(() => {
      for (const c of document.querySelectorAll('#fmGrid .win-fm-card')) {
        if (!keep(c) && !window.__strays.includes(c.dataset.id)) window.__strays.push(c.dataset.id);
      }
    }).observe(document.getElementById('fmGrid'), { childList: true, subtree: true });
  }, keepSource);
}

test('a long list ends up whole, once each and newest first, with the counters right', async () => {
  const { page, errors } = await freshPage();
  await openFileManager(page, { settled: false });
  await waitForIds(page, ALL_IDS);
  assert.deepEqual(await counters(page), [String(COUNT), String(COUNT)]);
  // Every card is complete, the last ones as much as the first.
  const last = await page.evaluate(() => {
    const c = [...document.querySelectorAll('#fmGrid .win-fm-card')].at(-1);
    return {
      name: c.querySelector('.win-fm-card__name').textContent,
      open: c.querySelector('[data-action="open"]').textContent,
    };
  });
  assert.deepEqual(last, { name: 'Vault 0000 alpha', open: 'Open' });
  assert.deepEqual(errors, []);
});

test('a search typed while the rest is pending shows only its matches, in order', async () => {
  const { page } = await freshPage();
  await openHeld(page);
  await page.fill('#fmSearch', 'alpha');
  // The search's own first screenful replaces the unfiltered one at once.
  await page.waitForFunction(() => {
    const cards = [...document.querySelectorAll('#fmGrid .win-fm-card')];
    return cards.length > 0 && cards.every((c) => c.textContent.includes('alpha'));
  });
  await watchForStrayCards(page, "(c) => c.querySelector('.win-fm-card__name').textContent.endsWith('alpha')");
  await page.clock.runFor(2000);
  await waitForIds(page, ALPHA_IDS);
  assert.deepEqual(await page.evaluate(() => window.__strays), [], 'no card of the unfiltered list came back');
  assert.deepEqual(await counters(page), [String(COUNT), String(COUNT)]);
});

test('a search with no match while the rest is pending leaves the empty state alone', async () => {
  const { page } = await freshPage();
  await openHeld(page);
  await page.fill('#fmSearch', 'gamma');
  await page.waitForFunction(() => !document.getElementById('fmEmpty').classList.contains('is-hidden'));
  await watchForStrayCards(page, '() => false');
  await page.clock.runFor(2000);
  await settled(page);
  assert.equal(await cardCount(page), 0);
  assert.deepEqual(await page.evaluate(() => window.__strays), []);
  assert.equal(await page.textContent('#fmEmptyTitle'), 'No results for the current search.');
});

test('a change of order while the rest is pending ends in the new order only', async () => {
  const { page } = await freshPage();
  await openHeld(page);
  await page.selectOption('#fmSort', 'date-asc');
  await page.waitForFunction(
    (first) => document.querySelector('#fmGrid .win-fm-card')?.dataset.id === first,
    ALL_IDS.at(-1),
  );
  await page.clock.runFor(2000);
  await waitForIds(page, ALL_IDS.slice().reverse());
});

test('a redraw of a scrolled list covers the place the user is looking at and keeps it', async () => {
  const { page } = await freshPage();
  await openFileManager(page, { settled: false });
  await waitForIds(page, ALL_IDS);
  // Scroll the content so a card deep in the list is at the top.
  const target = ALL_IDS[300];
  const scrolled = await page.evaluate((id) => {
    document.querySelector(`#fmGrid .win-fm-card[data-id="${id}"]`).scrollIntoView({ block: 'start' });
    return document.querySelector('.win-main').scrollTop;
  }, target);
  assert.ok(scrolled > 5000, `scrolled deep into the list (${scrolled}px)`);
  const inView = (id) =>
    page.evaluate((cardId) => {
      const card = document.querySelector(`#fmGrid .win-fm-card[data-id="${cardId}"]`);
      if (!card) return 'missing';
      const box = card.getBoundingClientRect();
      const view = document.querySelector('.win-main').getBoundingClientRect();
      return box.bottom > view.top && box.top < view.bottom ? 'in view' : `out of view (top ${Math.round(box.top)})`;
    }, id);
  assert.equal(await inView(target), 'in view');
  await holdFrames(page);
  // The language switch redraws the list.
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.querySelector('#fmGrid [data-action="open"]')?.textContent === 'Apri');
  assert.equal(await inView(target), 'in view', 'the first batch reaches the place in view');
  await page.clock.runFor(2000);
  await waitForIds(page, ALL_IDS);
  assert.equal(await inView(target), 'in view');
});
