// The Activity view in the application page: drawn at start, redrawn when
// the view is shown and when the language switches, with its rows' look.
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

const seed = (stored) => `(() => {
  if (sessionStorage.getItem('seeded')) return;
  sessionStorage.setItem('seeded', '1');
  for (const [k, v] of Object.entries(${JSON.stringify(stored)})) localStorage.setItem(k, v);
})()`;

async function startApp(stored = {}) {
  const opened = await app.newPage({ init: seed(stored) });
  await opened.page.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

const listText = (page) =>
  page.locator('#activityLogDesktop').evaluate((box) => [...box.children].map((el) => el.textContent));

test('first start shows the empty line, which follows the language switch', async () => {
  const { page, context, errors } = await startApp();
  await page.click('.win-nav__item[data-view="activity"]');
  assert.deepEqual(await listText(page), ['Nessuna attività ancora.']);
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.deepEqual(await listText(page), ['No activity yet.']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('stored entries are drawn at start, newest first, and keep their language after a switch', async () => {
  const entries = ['12/3/2026, 2:21:05 PM - Opened vault b.txt', '3/12/2026, 14:20:00 - Creato vault per a.txt'];
  const { page, context } = await startApp({ 'vault-activity': JSON.stringify(entries) });
  assert.deepEqual(await listText(page), entries);
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.deepEqual(await listText(page), entries);
  await context.close();
});

test('an entry stored while the view is open shows when the view is entered again', async () => {
  const { page, context } = await startApp();
  await page.click('.win-nav__item[data-view="activity"]');
  await page.evaluate(() => localStorage.setItem('vault-activity', JSON.stringify(['added elsewhere'])));
  await page.click('.win-nav__item[data-view="activity"]');
  assert.deepEqual(await listText(page), ['added elsewhere']);
  await context.close();
});

test('rows: accent dot, secondary 12 px text, 4 px apart, divider lines between', async () => {
  const { page, context } = await startApp({ 'vault-activity': JSON.stringify(['one', 'two', 'three']) });
  await page.click('.win-nav__item[data-view="activity"]');
  const look = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('#activityLogDesktop .win-activity-item')];
    const token = (name) => {
      const probe = document.createElement('span');
      probe.style.color = `var(${name})`;
      document.body.append(probe);
      const value = getComputedStyle(probe).color;
      probe.remove();
      return value;
    };
    const dot = rows[0].querySelector('.win-activity-item__dot');
    const text = rows[0].querySelector('.win-activity-item__text');
    const rect = (el) => el.getBoundingClientRect();
    return {
      dot: {
        w: rect(dot).width,
        h: rect(dot).height,
        fill: getComputedStyle(dot).backgroundColor,
        radius: getComputedStyle(dot).borderRadius,
        top: rect(dot).top - rect(rows[0]).top,
      },
      text: {
        size: getComputedStyle(text).fontSize,
        color: getComputedStyle(text).color,
        left: rect(text).left - rect(dot).right,
      },
      gaps: rows.slice(1).map((row, i) => rect(row).top - rect(rows[i]).bottom),
      lines: rows.map((row) => getComputedStyle(row).borderBottomWidth),
      lineColour: getComputedStyle(rows[0]).borderBottomColor,
      tokens: {
        accent: token('--win-accent'),
        secondary: token('--win-text-secondary'),
        divider: token('--win-divider'),
      },
    };
  });
  assert.deepEqual(look.dot, { w: 8, h: 8, fill: look.tokens.accent, radius: '50%', top: 16 });
  assert.deepEqual(look.text, { size: '12px', color: look.tokens.secondary, left: 10 });
  assert.deepEqual(look.gaps, [4, 4]);
  assert.deepEqual(look.lines, ['1px', '1px', '0px']);
  assert.equal(look.lineColour, look.tokens.divider);
  await context.close();
});
