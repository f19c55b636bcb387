// GTK's own open chooser, shown for the page's vault inputs (Open view and
// File manager import), selects a *.vault filter that takes .vault names in
// any case, with every file one choice away.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser, startTestHost, waitFor } from './support/host.mjs';

test('the vault inputs open a chooser filtered to *.vault, beside all files', async () => {
  const user = await makeUser();
  const gtk = await startTestHost(user, { env: { VELMORA_TEST_GTK_OPEN_DIALOG: '1' } });
  try {
    await waitFor(() => gtk.eval("return document.body.dataset.ready === 'true'").catch(() => false), 'the page');
    for (const input of ['vaultInput', 'fmImportInput']) {
      await gtk.eval(`document.getElementById('${input}').click();`);
      const shown = await waitFor(async () => (await gtk.request('save-choosers'))[0], `the chooser of #${input}`);
      assert.deepEqual(
        [shown.action, shown.filters, shown.filter],
        [
          'open',
          2,
          {
            name: '*.vault',
            takes: { 'plan.vault': true, 'PLAN.VAULT': true, 'plan.vault.txt': false, 'notes.txt': false },
          },
        ],
        input,
      );
      await gtk.request('open-chooser-answer', { path: null });
      await waitFor(async () => (await gtk.request('save-choosers')).length === 0, 'the chooser to close');
    }
  } finally {
    await gtk.close();
    await user.remove();
  }
});
