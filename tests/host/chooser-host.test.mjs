// The open chooser the host shows for the page's file inputs: GTK's own for
// the vault inputs (Open view, File manager import) selects a *.vault filter
// that takes .vault names in any case, with every file one choice away; a
// name typed for no file is refused in words and never reaches the input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';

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

test('a name typed for a file that does not exist is refused with its name, and nothing is sealed', async () => {
  const user = await makeUser();
  const host = await startAppHost(user, { english: true });
  const { inPage, toastShown } = pageSteps(() => host);
  try {
    const missing = join(user.home, 'typed-name.txt');
    for (const [view, input, shownName] of [
      ['create', 'fileInput', 'createFileName'],
      ['open', 'vaultInput', 'openFileName'],
    ]) {
      await host.eval(`document.querySelector('.win-nav__item[data-view="${view}"]').click();
        window.__changed = 0;
        document.getElementById('${input}').addEventListener('change', () => (window.__changed += 1));`);
      const before = host.events.length;
      await host.eval(`document.getElementById('${input}').click();`);
      await host.event((e) => host.events.indexOf(e) >= before && e.event === 'file-chooser', 'the chooser');
      await host.request('file-chooser-answer', { paths: [missing] });
      await toastShown('“typed-name.txt” does not exist.');
      await inPage(`document.getElementById('${input}').files.length === 0`, `#${input} without a file`);
      assert.equal(await host.eval('return window.__changed'), 0, view);
      assert.equal(await host.eval(`return document.getElementById('${shownName}').textContent.trim()`), '', view);
    }
  } finally {
    await host.close();
    await user.remove();
  }
});
