// Two windows of one owner process opening the same one-open vault from the
// File manager: however their opens interleave, exactly one file is saved,
// the store keeps openCount 1, and the other window is told the limit is reached.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { waitFor, launch, PRODUCT_HOST } from './support/host.mjs';
import { startWithSavedFolder } from './support/app-page.mjs';
import { sealVault } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const LIMIT_TEXT = 'This vault has reached the maximum number of opens.';
let user;
let host;
let folder;
before(async () => {
  ({ user, host, folder } = await startWithSavedFolder({ english: true }));
  const second = launch(PRODUCT_HOST, user);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await host.loaded(1);
  await waitFor(
    () => host.eval("return document.body.dataset.ready === 'true'", 1).catch(() => false),
    'the second page',
  );
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const inWindow = (window, condition, what = condition) =>
  waitFor(() => host.eval(`return Boolean(${condition})`, window).catch(() => false), `${what} in window ${window}`);

const SEED = (record) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  await putVaultRecords(db, [${JSON.stringify(record)}]);
  db.close();`;

const COUNT = (id) => `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  return record.openCount;`;

// Shows the File manager in a window and opens the card's password dialog:
// the window now holds the record as it was read at this moment.
async function askPassword(window, id) {
  await host.eval('document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();', window);
  await inWindow(window, `document.querySelector('#fmGrid [data-id="${id}"]')`, 'the card');
  await host.eval(`document.querySelector('#fmGrid [data-id="${id}"] [data-action="open"]').click();`, window);
  await inWindow(window, "document.getElementById('modalPasswordInput')", 'the password dialog');
}

const submit = (window, password) =>
  host.eval(
    `
  document.getElementById('modalPasswordInput').value = ${JSON.stringify(password)};
  document.getElementById('modalConfirmBtn').click();`,
    window,
  );

const limitShown = (window) =>
  inWindow(
    window,
    `document.getElementById('modalPasswordError')?.textContent === ${JSON.stringify(LIMIT_TEXT)}`,
    'the open-limit message',
  );

const cases = [
  [
    'both windows confirm at once',
    async (password) => {
      await Promise.all([submit(0, password), submit(1, password)]);
    },
  ],
  [
    'the second window confirms after the first has saved',
    async (password, answer) => {
      await submit(0, password);
      await answer();
      await submit(1, password);
    },
  ],
];

for (const [name, race] of cases) {
  test(`one-open vault in two windows: ${name} gives exactly one file`, async () => {
    const doc = await sealVault({
      password: 'race-pass',
      content: `raced: ${name}`,
      fileName: 'raced.txt',
      maxOpens: 1,
    });
    await host.eval(SEED({ ...doc, displayName: 'raced.txt', savedAt: new Date().toISOString() }));
    const target = join(folder, `${doc.id}.txt`);
    await askPassword(0, doc.id);
    await askPassword(1, doc.id);
    const before = host.events.length;
    const dialogs = () => host.events.slice(before).filter((e) => e.event === 'save-dialog');
    let answered = false;
    const answer = async () => {
      if (answered) return;
      await waitFor(() => dialogs().length > 0, 'a save dialog');
      await host.request('save-answer', { path: target });
      answered = true;
    };
    await race('race-pass', answer);
    await answer();
    await waitFor(() => readFile(target, 'utf8').catch(() => null), 'the saved file');
    // Exactly one window went on to save; the other was refused in its dialog.
    const refused = await Promise.any([limitShown(0).then(() => 0), limitShown(1).then(() => 1)]);
    assert.ok(refused === 0 || refused === 1);
    assert.equal(dialogs().length, 1, 'one save dialog only');
    assert.equal(await readFile(target, 'utf8'), `raced: ${name}`);
    assert.deepEqual(
      (await readdir(folder)).filter((f) => f.startsWith(doc.id)),
      [`${doc.id}.txt`],
    );
    assert.equal(await host.eval(COUNT(doc.id)), 1);
    for (const window of [0, 1]) {
      await host.eval(
        "document.getElementById('modalCancelBtn')?.click(); document.getElementById('toastRoot').replaceChildren();",
        window,
      );
    }
    await host.request('dismiss-message-boxes');
  });
}
