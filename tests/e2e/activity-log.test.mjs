// The activity log: entries newest first, capped at 30, stored as compact
// JSON, drawn as plain text; unreadable stored logs never crash or invent
// entries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { modulePageRoutes } from './store-module-page.mjs';

let app;
before(async () => {
  app = await setupApp({ routes: await modulePageRoutes() });
});
after(async () => {
  await app?.close();
});

// The application's markup (with the list container) and the modules only,
// the Activity view started.
// window.listState() in the page: what the list container shows.
function defineListState() {
  window.listState = () => {
    const box = document.getElementById('activityLogDesktop');
    return {
      rows: [...box.querySelectorAll('.win-activity-item')].map(
        (row) => row.querySelector('.win-activity-item__text').textContent,
      ),
      dots: box.querySelectorAll('.win-activity-item > .win-activity-item__dot').length,
      empty: [...box.querySelectorAll('.win-activity-empty')].map((el) => el.textContent),
      elements: box.querySelectorAll('*').length,
    };
  };
}

async function appMarkupPage(path = '/modules-in-app.html') {
  const opened = await app.newPage({ path, context: { timezoneId: 'Europe/Rome' }, init: defineListState });
  await opened.page.waitForFunction(() => window.modules);
  // The list follows the stored log, as the view does once the page starts it.
  await opened.page.evaluate(() => window.modules.activity.initActivityView());
  return opened;
}

test('an empty log shows the empty line in the current language', async () => {
  const { page, context } = await appMarkupPage();
  for (const [lang, text] of [
    ['it', 'Nessuna attività ancora.'],
    ['en', 'No activity yet.'],
    ['de', 'Nessuna attività ancora.'],
  ]) {
    const state = await page.evaluate((lang) => {
      window.modules.i18n.setLanguage(lang);
      window.modules.activity.renderActivity();
      return window.listState();
    }, lang);
    assert.deepEqual(state, { rows: [], dots: 0, empty: [text], elements: 1 }, lang);
  }
  await context.close();
});

test('entries carry the local date and time of the action, newest first, as compact JSON', async () => {
  const { page, context } = await appMarkupPage();
  await page.clock.setFixedTime(new Date('2026-12-03T13:21:05.000Z'));
  const result = await page.evaluate(() => {
    const { i18n, activityLog } = window.modules;
    i18n.setLanguage('en');
    activityLog.logActivity(i18n.t('activity.created', { file: 'report.pdf' }));
    i18n.setLanguage('it');
    activityLog.logActivity(i18n.t('activity.renamed', { old: 'a {new} $& b', new: 'c $$ d' }));
    return { stored: localStorage.getItem('vault-activity'), list: window.listState() };
  });
  const italian = /^0?3\/12\/2026, 14:21:05 - Rinominato a \{new\} \$& b in c \$\$ d$/;
  const english = /^12\/0?3\/2026, 2:21:05\sPM - Created vault for report\.pdf$/;
  const stored = JSON.parse(result.stored);
  assert.equal(result.stored, JSON.stringify(stored)); // no whitespace added
  assert.equal(stored.length, 2);
  assert.match(stored[0], italian);
  assert.match(stored[1], english);
  assert.deepEqual(result.list.rows, stored);
  assert.equal(result.list.dots, 2);
  assert.deepEqual(result.list.empty, []);
  await context.close();
});

test('the 31st entry pushes the oldest out', async () => {
  const { page, context } = await appMarkupPage();
  const result = await page.evaluate(() => {
    const { activityLog } = window.modules;
    for (let i = 1; i <= 31; i += 1) activityLog.logActivity(`action ${i}`);
    const afterCap = JSON.parse(localStorage.getItem('vault-activity'));
    activityLog.logActivity('action 32');
    return { afterCap, afterMore: JSON.parse(localStorage.getItem('vault-activity')), list: window.listState() };
  });
  const messages = (list) => list.map((entry) => entry.split(' - ')[1]);
  const expected = (newest) => Array.from({ length: 30 }, (_, i) => `action ${newest - i}`);
  assert.deepEqual(messages(result.afterCap), expected(31));
  assert.deepEqual(messages(result.afterMore), expected(32));
  assert.deepEqual(result.list.rows, result.afterMore);
  await context.close();
});

test('markup in an entry is shown as text, never run', async () => {
  const { page, context } = await appMarkupPage();
  const name = '<img src=x onerror="window.ran=1"><b>bold</b>&amp;</div>';
  const result = await page.evaluate((name) => {
    const { i18n, activityLog } = window.modules;
    activityLog.logActivity(i18n.t('activity.imported', { file: name }));
    return window.listState();
  }, name);
  // One row: the row, its dot and its text, and no element made from the name.
  assert.equal(result.rows.length, 1);
  assert.ok(result.rows[0].endsWith(` - Importato vault ${name}`), result.rows[0]);
  assert.equal(result.elements, 3);
  await context.close();
});

test('an entry keeps its language; a language change redraws only the empty text', async () => {
  const { page, context } = await appMarkupPage();
  const result = await page.evaluate(() => {
    const { i18n, activity, activityLog } = window.modules;
    i18n.setLanguage('en');
    activityLog.logActivity(i18n.t('activity.opened', { file: 'notes.txt' }));
    const english = window.listState().rows;
    i18n.setLanguage('it');
    activity.renderActivity();
    return { english, italian: window.listState().rows };
  });
  assert.equal(result.english.length, 1);
  assert.match(result.english[0], /PM|AM/);
  assert.match(result.english[0], / - Opened vault notes\.txt$/);
  assert.deepEqual(result.italian, result.english);
  await context.close();
});

test('without the list container, entries are still stored and drawing does nothing', async () => {
  const { page, context, errors } = await appMarkupPage('/modules.html');
  const stored = await page.evaluate(() => {
    const { activity, activityLog } = window.modules;
    activity.renderActivity();
    activityLog.logActivity('kept without a list');
    return JSON.parse(localStorage.getItem('vault-activity')).map((e) => e.split(' - ')[1]);
  });
  assert.deepEqual(stored, ['kept without a list']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a stored log that is not a list of strings: readable strings only, nothing invented', async () => {
  const { page, context, errors } = await appMarkupPage();
  const many = JSON.stringify(Array.from({ length: 35 }, (_, i) => `old ${i}`));
  const cases = [
    // [stored text, entries read]
    ['not json at all', []],
    ['{"0":"looks like a list"}', []],
    ['"a single string"', []],
    ['42', []],
    ['null', []],
    ['true', []],
    ['', []],
    ['[]', []],
    ['[1, "kept", null, {"x":"y"}, ["nested"], "also kept", false]', ['kept', 'also kept']],
    [many, Array.from({ length: 30 }, (_, i) => `old ${i}`)],
  ];
  for (const [stored, expected] of cases) {
    const result = await page.evaluate((stored) => {
      const { activity, activityStore, activityLog } = window.modules;
      localStorage.setItem('vault-activity', stored);
      const read = activityStore.readActivityLog();
      activity.renderActivity();
      const drawn = window.listState();
      const untouched = localStorage.getItem('vault-activity') === stored;
      activityLog.logActivity('new entry');
      const after = JSON.parse(localStorage.getItem('vault-activity'));
      return { read, drawn, untouched, after };
    }, stored);
    const label = `stored ${stored.slice(0, 40)}`;
    assert.deepEqual(result.read, expected, label);
    assert.deepEqual(result.drawn.rows, expected, label);
    assert.equal(result.drawn.empty.length, expected.length ? 0 : 1, label);
    assert.ok(result.untouched, `${label}: reading or drawing must not rewrite the store`);
    assert.equal(result.after.length, Math.min(expected.length + 1, 30), label);
    assert.match(result.after[0], / - new entry$/, label);
    assert.deepEqual(result.after.slice(1), expected.slice(0, 29), label);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('store listeners hear of every stored change at once, never of a refused write', async () => {
  const { page, context, errors } = await appMarkupPage('/modules.html');
  const heard = await page.evaluate(() => {
    const { activityStore } = window.modules;
    const heard = [];
    const stop = activityStore.onActivityChanged(() => heard.push(activityStore.readActivityLog()[0]));
    activityStore.addActivityEntry('first');
    heard.push(activityStore.writeActivityLog(['replaced', 'list']) ? 'written' : 'refused');
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    try {
      heard.push(activityStore.addActivityEntry('not kept') ? 'written' : 'refused');
    } finally {
      Storage.prototype.setItem = setItem;
    }
    // A failing listener reaches neither the writer nor the others.
    const stopThrowing = activityStore.onActivityChanged(() => {
      throw new Error('listener failed');
    });
    heard.push(activityStore.addActivityEntry('second') ? 'written' : 'refused');
    stop();
    stopThrowing();
    activityStore.addActivityEntry('unheard');
    return heard;
  });
  assert.deepEqual(heard, ['first', 'replaced', 'written', 'refused', 'second', 'written']);
  assert.deepEqual(errors, []);
  await context.close();
});
