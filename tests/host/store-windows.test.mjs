// Two windows of one profile in the real host stay in step: a delete and a
// clear in one window show in the other's File manager, count and activity
// log without a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser, launch, waitFor, PRODUCT_HOST } from './support/host.mjs';
import { startAppHost } from './support/app-page.mjs';
import { fakeRecord } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const SEED = (records) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  await putVaultRecords(db, ${JSON.stringify(records)});
  db.close();`;

// What a window's File manager shows: its cards and the sidebar's count.
const SHOWN = `return {
  cards: [...document.querySelectorAll('#fmGrid .win-fm-card')].map((c) => c.dataset.id),
  count: document.getElementById('fmCount').textContent,
};`;

test('a delete and a clear in one window show in the other window at once', async () => {
  const user = await makeUser();
  const host = await startAppHost(user, { english: true });
  try {
    await host.eval(SEED([fakeRecord('first'), fakeRecord('second')]));
    const second = launch(PRODUCT_HOST, user);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await host.event({ event: 'window', window: 1 });
    await waitFor(
      () => host.eval("return document.body.dataset.ready === 'true'", 1).catch(() => false),
      'the second window ready',
    );
    const shownIn = (window) => host.eval(SHOWN, window);
    const showing = (window, cards, count) =>
      waitFor(
        async () => {
          const shown = await shownIn(window);
          return shown.count === count && JSON.stringify(shown.cards.sort()) === JSON.stringify(cards);
        },
        `window ${window} showing ${cards.join(', ') || 'no card'}`,
      );
    await host.eval('document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();', 0);
    await showing(0, ['first', 'second'], '2');
    // The second window shows its activity log (and the sidebar's count)
    // while the first deletes; it enters no view meanwhile.
    await host.eval('document.querySelector(\'.win-nav__item[data-view="activity"]\').click();', 1);
    await waitFor(async () => (await shownIn(1)).count === '2', 'the second window counting 2');

    await host.eval(
      `document.querySelector('#fmGrid .win-fm-card[data-id="first"] [data-action="delete"]').click();`,
      0,
    );
    await waitFor(
      () => host.eval("return Boolean(document.getElementById('modalConfirmBtn'))", 0),
      'the delete confirmation',
    );
    await host.eval("document.getElementById('modalConfirmBtn').click();", 0);
    await waitFor(
      () =>
        host.eval(
          `return [...document.querySelectorAll('#activityLogDesktop .win-activity-item__text')]
             .some((row) => row.textContent.endsWith('Deleted vault first.txt'));`,
          1,
        ),
      'the delete in the second window’s activity log',
    );
    assert.equal((await shownIn(1)).count, '1');

    // The other way round: the second window clears while the first shows
    // its File manager.
    await host.eval('document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();', 1);
    await showing(1, ['second'], '1');
    await host.eval("document.getElementById('fmClearBtn').click();", 1);
    await waitFor(
      () => host.eval("return Boolean(document.getElementById('modalConfirmBtn'))", 1),
      'the clear confirmation',
    );
    await host.eval("document.getElementById('modalConfirmBtn').click();", 1);
    await showing(0, [], '0');
  } finally {
    await host.close();
    await user.remove();
  }
});
