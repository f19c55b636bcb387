// Keyboard journeys in the real host (WebKitGTK under Xvfb, keys sent as X
// events): the expiry control typed digit by digit in both languages; at the
// 800 px layout Ctrl+F, Ctrl+N and Tab, the confirmation dialog's focus ring,
// the arrows in the view switcher and the card menu; a .vault given to the
// app (as a file manager opens it) waiting for its password.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, waitFor, launch, PRODUCT_HOST } from './support/host.mjs';
import { fakeRecord, sealVault } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';
import { startPage, inPage, keyboardOf, xdotool } from './support/keyboard.mjs';

// One window for both journeys: a second start finds the window of the first
// still listed by the X server for a moment after it closed.
let user;
let host;
let keys;
before(async () => {
  user = await makeUser();
  ({ host } = await startPage(user));
  keys = await keyboardOf(host);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const EXPIRY_PARTS = `return [...document.querySelectorAll('#expiryControl .win-datetime__part')]
  .map((p) => p.dataset.part + '=' + (p.value || '(' + p.placeholder + ')'));`;

test('the expiry control takes a date typed digit by digit in the order of each language', async () => {
  {
    for (const [lang, digits, parts] of [
      ['it', '01042027' + '1905', ['day=01', 'month=04', 'year=2027', 'hour=19', 'minute=05']],
      ['en', '04012027' + '0705p', ['month=04', 'day=01', 'year=2027', 'hour=07', 'minute=05', 'dayPeriod=PM']],
    ]) {
      if (lang === 'en') {
        await host.eval("localStorage.setItem('vault-lang', 'en'); location.reload();");
        await inPage(host, "document.body.dataset.ready === 'true' && document.documentElement.lang === 'en'");
        keys = await keyboardOf(host);
      }
      assert.equal(await host.eval("return document.getElementById('expiresAt').value"), '', `${lang}: empty at start`);
      assert.ok(
        (await host.eval(EXPIRY_PARTS)).every((part) => part.includes('=(')),
        `${lang}: every part shows its placeholder`,
      );
      await keys.tabTo('#expiryControl .win-datetime__part');
      await xdotool('type', '--clearmodifiers', '--delay', '40', digits);
      await waitFor(
        async () => (await host.eval("return document.getElementById('expiresAt').value")) === '2027-04-01T19:05',
        `${lang}: the typed moment`,
        30_000,
      );
      assert.deepEqual(await host.eval(EXPIRY_PARTS), parts, lang);
    }
  }
});

const ACTIVE = `const a = document.activeElement;
  return { id: a.id, view: a.closest('.win-view')?.dataset.view ?? null, item: a.dataset.view ?? a.dataset.id ?? null,
           menu: a.closest('#ctxMenuRoot') !== null, outline: getComputedStyle(a).outlineStyle,
           activeView: document.querySelector('.win-view.is-active').dataset.view };`;

test('at 800 px: Ctrl+F, Ctrl+N, a dialog ring, arrows in the switcher and the card menu; a given vault waits for its password', async () => {
  const active = (window = 0) => host.eval(ACTIVE, window);
  {
    await host.eval(`${VAULT_DB_HELPERS}
      const db = await vaultDb(); await putVaultRecords(db, ${JSON.stringify([fakeRecord('card-1')])}); db.close();`);
    assert.equal(await host.eval('return innerWidth'), 800);

    // Ctrl+F from the password field: the title bar's search is hidden at this
    // width, so the File manager's search takes the focus and the typing.
    // From the top of a fresh page.
    await host.eval('window.beforeReload = true; location.reload();');
    await inPage(
      host,
      "!window.beforeReload && document.body.dataset.ready === 'true' && document.activeElement === document.body",
    );
    keys = await keyboardOf(host);
    await keys.tabTo('#password');
    await keys.type('secret');
    await xdotool('key', '--clearmodifiers', 'ctrl+f');
    await inPage(host, "document.activeElement.id === 'fmSearch'", 'the File manager search focused');
    await xdotool('type', '--delay', '40', 'card');
    await inPage(host, "document.getElementById('fmSearch').value === 'card'", 'the search typed');
    assert.equal(await host.eval("return document.getElementById('password').value"), 'secret');

    // Ctrl+N from there: the next Tab is inside the Create view.
    await xdotool('key', '--clearmodifiers', 'ctrl+n');
    await inPage(host, "document.querySelector('.win-view.is-active').dataset.view === 'create'");
    await keys.press('Tab');
    const afterTab = await active();
    assert.equal(afterTab.view, 'create', JSON.stringify(afterTab));

    // The view switcher: opened by keys, its arrows move between the views.
    await keys.tabTo('#viewMenuBtn', { back: true });
    await keys.press('Return');
    await inPage(host, "document.activeElement.matches('.win-view-menu__item')", 'the switcher focused');
    const first = (await active()).item;
    await xdotool('key', '--clearmodifiers', 'Down');
    await waitFor(async () => (await active()).item !== first, 'the arrow to move in the switcher');
    assert.equal((await active()).outline, 'solid', 'the moved focus shows its ring');
    await keys.press('Escape');

    // The card menu: in the File manager, the card menu button by Tab.
    await host.eval(`document.querySelector('.win-nav__item[data-view="filemanager"]').click();`);
    await keys.tabTo('#fmGrid [data-action="menu"]');
    await keys.press('Return');
    await inPage(host, "document.activeElement.closest('#ctxMenuRoot') !== null", 'the card menu focused');
    const firstItem = await host.eval('return document.activeElement.dataset.id');
    await xdotool('key', '--clearmodifiers', 'Down');
    await waitFor(
      async () => (await host.eval('return document.activeElement.dataset.id')) !== firstItem,
      'the arrow to move in the card menu',
    );
    assert.equal((await active()).outline, 'solid');
    await keys.press('Escape');

    // A confirmation dialog: Tab moves inside it and shows the ring.
    await keys.tabTo('#fmClearBtn', { back: true });
    await keys.press('Return');
    await inPage(host, "document.getElementById('modalConfirmBtn') !== null", 'the confirmation');
    await keys.press('Tab');
    const inDialog = await active();
    assert.ok(['modalConfirmBtn', 'modalCancelBtn'].includes(inDialog.id), JSON.stringify(inDialog));
    assert.equal(inDialog.outline, 'solid', 'the dialog button shows its focus ring');
    await keys.press('Escape');

    // A .vault handed to the app, as a file manager opens it: its window
    // shows the Open view with the focus in the password field.
    const vault = join(user.home, 'given.vault');
    await writeFile(vault, JSON.stringify(await sealVault({ password: 'pw-123456' })));
    const second = launch(PRODUCT_HOST, user, { args: [vault] });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await host.event({ event: 'window', window: 1 });
    await waitFor(
      () =>
        host
          .eval(
            "return document.body.dataset.ready === 'true' && document.getElementById('vaultInput').files.length === 1",
            1,
          )
          .catch(() => false),
      'the given vault in the Open view',
    );
    const given = await active(1);
    assert.deepEqual([given.activeView, given.id], ['open', 'unlockPassword']);
  }
});
