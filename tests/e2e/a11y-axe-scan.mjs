// axe-core over every view and state of the page, in one theme, both
// languages, at 1280 and at 800 px wide: no violation of a WCAG 2.0, 2.1 or
// 2.2 rule of level A or AA. Every rule of those levels runs; none is off.
// The test files a11y-axe-light and a11y-axe-dark run it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, seedRecords } from './fm-support.mjs';
import { textFile, chooseFile, fillPasswords, pressCreate, pressOpen } from './create-support.mjs';

const AXE_SOURCE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// Stored vaults that show every kind of badge.
const DAY = 86_400_000;
const RECORDS = [
  fakeRecord('v-expired', {
    displayName: 'Łódź – résumé 日本.txt',
    expiresAt: new Date(Date.now() - DAY).toISOString(),
  }),
  fakeRecord('v-last-open', { displayName: 'budget.xlsx', maxOpens: 3, openCount: 2, keyLength: 128 }),
  fakeRecord('v-exhausted', { displayName: 'photo.png', maxOpens: 1, openCount: 1 }),
  fakeRecord('v-later', {
    displayName: 'notes.md',
    expiresAt: new Date(Date.now() + DAY / 2).toISOString(),
    maxOpens: 5,
  }),
];

// Runs axe on the page as it is; returns one line per violating node. Toasts
// are checked too, once they have faded in (and those fading out are gone):
// half-transparent text in mid-fade is no colour of the page's.
async function violations(page, state, include = null) {
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#toastRoot .win-toast')].every(
      (toast) => !toast.classList.contains('is-leaving') && getComputedStyle(toast).opacity === '1',
    ),
  );
  const found = await page.evaluate(
    async ({ tags, include }) => {
      const context = include ? { include: include.map((selector) => [selector]) } : document;
      const result = await window.axe.run(context, {
        runOnly: { type: 'tag', values: tags },
        resultTypes: ['violations'],
      });
      return result.violations.flatMap((v) =>
        v.nodes.map(
          (n) => `${v.id}: ${n.target.join(' ')} — ${n.failureSummary.split('\n').slice(1).join(' ').trim()}`,
        ),
      );
    },
    { tags: WCAG_TAGS, include },
  );
  return found.map((line) => `[${state}] ${line}`);
}

// axe cannot judge text on a gradient (it reports it as "incomplete"); the
// recap and share cards are checked on each end of their gradient instead.
const GRADIENT_STOPS = ['var(--win-accent-soft)', 'rgba(91, 46, 255, 0.04)'];
async function gradientViolations(page, state, selector) {
  if (!(await page.locator(selector).isVisible())) return [];
  const found = [];
  for (const stop of GRADIENT_STOPS) {
    await page.evaluate(
      ([sel, background]) => {
        document.querySelector(sel).style.background = background;
      },
      [selector, stop],
    );
    found.push(...(await violations(page, `${state} on ${stop}`, [selector])));
  }
  await page.evaluate((sel) => {
    document.querySelector(sel).style.background = '';
  }, selector);
  return found;
}

const showView = (page, view) =>
  page.evaluate((v) => document.querySelector(`.win-nav__item[data-view="${v}"]`).click(), view);
const cardsShown = (page, n) =>
  page.waitForFunction((count) => document.querySelectorAll('#fmGrid .win-fm-card').length === count, n);
const closeDialog = (page) => page.evaluate(() => document.getElementById('modalCancelBtn').click());

async function scanEveryState(theme, lang, width) {
  const init = `localStorage.setItem('vault-theme', '${theme}'); localStorage.setItem('vault-lang', '${lang}');`;
  const { page, context, errors } = await app.newPage({ viewport: { width, height: 800 }, init });
  await page.waitForSelector('body[data-ready="true"]');
  await page.addScriptTag({ content: AXE_SOURCE });
  const found = [];
  const check = async (state) => found.push(...(await violations(page, state)));

  // The five views, empty.
  for (const view of ['create', 'open', 'filemanager', 'pdf', 'activity']) {
    await showView(page, view);
    await check(`${view}, empty`);
  }
  if (width <= 800) {
    await page.click('#viewMenuBtn');
    await check('compact view switcher open');
    await page.keyboard.press('Escape');
  }

  // Create: a refusal, then a vault, then each details tab.
  await showView(page, 'create');
  await pressCreate(page);
  await check('create, refused');
  await chooseFile(page, textFile('Łódź – résumé 日本.txt', 'hello'));
  await fillPasswords(page, 'secret-pass');
  await page.click('.max-open-option[data-value="3"]');
  await pressCreate(page);
  await check('create, done');
  for (const tab of ['details', 'share', 'preview']) {
    await page.evaluate((p) => document.querySelector(`.win-details__tab[data-panel="${p}"]`).click(), tab);
    await check(`details tab ${tab}`);
    if (tab === 'share') found.push(...(await gradientViolations(page, 'share card', '#sharePdfCard')));
  }

  // Open: an error, then a success.
  await showView(page, 'open');
  await pressOpen(page);
  await check('open, no file');
  const vault = await page.evaluate(async () => {
    const link = document.getElementById('shareLinkAside').textContent;
    return { id: new URL(link).searchParams.get('v') };
  });
  await page.setInputFiles('#vaultInput', {
    name: 'bad.vault',
    mimeType: 'application/octet-stream',
    buffer: Buffer.from('{"not":"a vault"}'),
  });
  await page.fill('#unlockPassword', 'wrong');
  await pressOpen(page);
  await check('open, error');
  assert.ok(vault.id);

  // The filled views.
  await seedRecords(page, RECORDS);
  await showView(page, 'filemanager');
  await cardsShown(page, RECORDS.length + 1);
  await check('filemanager, filled');
  await showView(page, 'pdf');
  await check('pdf, filled');
  found.push(...(await gradientViolations(page, 'recap card', '#pdfRecapCard')));
  await showView(page, 'activity');
  await check('activity, filled');

  // The card menu and the three dialogs.
  await showView(page, 'filemanager');
  await cardsShown(page, RECORDS.length + 1);
  const menuButton = '#fmGrid .win-fm-card[data-id="v-last-open"] [data-action="menu"]';
  await page.evaluate((s) => document.querySelector(s).scrollIntoView(), menuButton);
  await page.click(menuButton);
  await page.waitForSelector('.win-ctxmenu');
  await check('context menu');
  await page.keyboard.press('Escape');
  const dialogs = [
    ['rename', 'prompt dialog'],
    ['delete', 'confirm dialog'],
    ['open', 'password dialog'],
  ];
  for (const [action, state] of dialogs) {
    await page.click(menuButton);
    await page.click(`.win-ctxmenu__item[data-id="${action}"]`);
    await page.waitForSelector('#modalRoot .win-modal');
    await check(state);
    if (action === 'open') {
      await page.fill('#modalPasswordInput', 'wrong');
      await page.press('#modalPasswordInput', 'Enter');
      await page.waitForSelector('#modalPasswordError:not(.is-hidden)');
      await check('password dialog, wrong password');
    }
    await closeDialog(page);
  }
  assert.deepEqual(errors, [], `${theme} ${lang} ${width}`);
  await context.close();
  return found.map((line) => `${theme} ${lang} ${width}px ${line}`);
}

// One test file per theme, so that ctest can run the two side by side.
export function scanTheme(theme) {
  test(`${theme} theme: no WCAG A/AA violation in any view or state, in Italian and English, at 1280 and 800 px`, async () => {
    const found = [];
    for (const lang of ['it', 'en']) {
      for (const width of [1280, 800]) found.push(...(await scanEveryState(theme, lang, width)));
    }
    assert.deepEqual(found, []);
  });
}
