// The steps that finish a Create or an Open hold the page's event loop one
// at a time: the summary or preview, the activity line and the success each
// run on a task of their own, and none of them makes a date formatter (the
// page makes the one of its language after the load event). Run back to
// back in one task, with the formatter made in the middle, they were the
// longest stall of a job in the desktop app.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { sealVault, setEnglish } from './fm-support.mjs';
import { ready, createVault, openVaultFile, showView } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// Before the page's scripts: counts the date formatters made, and with
// watchFinish(firstId, statusId, activityText) notes how many tasks of a chain of
// messages, each posting the next, had run when the element `firstId`
// changed, when the activity line was written and when the status line
// (`statusId`) turned to success. Tasks run in the order they were posted, so one of the
// chain's runs between any two tasks of the page's: a count that did not move
// means the two steps ran in the same task.
function watchFinish() {
  const Original = Intl.DateTimeFormat;
  window.formattersMade = 0;
  Intl.DateTimeFormat = function DateTimeFormat(...args) {
    window.formattersMade += 1;
    return new Original(...args);
  };
  window.watchFinish = (firstId, statusId, activityText) => {
    const watch = { first: null, activity: null, success: null, loggedWithFirst: null };
    window.finishWatch = watch;
    let ticks = 0;
    const chain = new MessageChannel();
    chain.port1.onmessage = () => {
      ticks += 1;
      if (watch.success === null) chain.port2.postMessage(null);
    };
    chain.port2.postMessage(null);
    const logged = () => (localStorage.getItem('vault-activity') ?? '').includes(activityText);
    const watchOnce = (element, key, reached, options) => {
      const observer = new MutationObserver(() => {
        if (watch[key] !== null || !reached()) return;
        watch[key] = ticks;
        if (key === 'first') watch.loggedWithFirst = logged();
        observer.disconnect();
      });
      observer.observe(element, { childList: true, subtree: true, ...options });
    };
    watchOnce(document.getElementById(firstId), 'first', () => true);
    watchOnce(document.getElementById('activityLogDesktop'), 'activity', logged);
    const status = document.getElementById(statusId);
    watchOnce(status, 'success', () => status.classList.contains('is-success'), { attributes: true });
  };
}

async function startedPage() {
  const opened = await app.newPage({ init: watchFinish });
  await ready(opened.page);
  await setEnglish(opened.page);
  // The formatter is made on a task after the load event.
  await opened.page.waitForFunction(() => window.formattersMade > 0, null, { timeout: 10_000 });
  return opened;
}

const CASES = [
  {
    name: 'Create',
    first: 'vaultPreview',
    status: 'createStatus',
    activity: 'Created vault for note.txt',
    run: (page) => createVault(page),
  },
  {
    name: 'Open',
    first: 'openPreview',
    status: 'openStatus',
    activity: 'Opened vault note.txt',
    run: async (page) => {
      await showView(page, 'open');
      return openVaultFile(page, { doc: await sealVault(), password: 'secret-pass' });
    },
  },
];

test('Create and Open finish in separate tasks, with the date formatter made before', async () => {
  for (const { name, first, status, activity, run } of CASES) {
    const { page, context, errors } = await startedPage();
    const made = await page.evaluate(() => window.formattersMade);
    await page.evaluate((args) => window.watchFinish(...args), [first, status, activity]);
    const line = await run(page);
    assert.equal(line.look, 'success', `${name}: ${line.text}`);
    const watch = await page.evaluate(() => window.finishWatch);
    for (const step of ['first', 'activity', 'success']) assert.equal(typeof watch[step], 'number', `${name}: ${step}`);
    assert.equal(watch.loggedWithFirst, false, `${name}: the activity line came with the ${first}`);
    assert.ok(watch.first < watch.activity, `${name}: the ${first} and the activity line in one task`);
    assert.ok(watch.activity < watch.success, `${name}: the activity line and the success in one task`);
    assert.equal(await page.evaluate(() => window.formattersMade), made, `${name}: a date formatter was made`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});
