// Orca itself in the real app, its speech read from its debug log, on the
// journeys a blind user takes with Orca's usual keys: the compact view
// switcher (in Italian and English), the File manager's cards with their
// place in the list, a card's context menu from the keyboard, the clear-all
// dialog, and the outcome of a create and of an open, refused (and why) and
// done, spoken where the focus waits for it. Each step waits on what Orca
// says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor } from './support/host.mjs';
import { run, windowOfProcess } from './support/desktop.mjs';
import { startWindowManager } from './support/drag.mjs';
import { A11Y_ON, startOrca, heardAfter, press, windowAnnounced } from './support/orca.mjs';
import { fakeRecord, sealVault } from '../e2e/fm-support.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const { TRANSLATIONS } = await import('../../ui/i18n/translations.js');
const it = TRANSLATIONS.it;
const en = TRANSLATIONS.en;

let wm;
let user;
let host;
let orca;
// Everything Orca said in this file's session, and what it said per journey.
const journeys = {};
before(async () => {
  wm = await startWindowManager();
  user = await makeUser();
  host = await startTestHost(user, { env: A11Y_ON });
  orca = await startOrca(user);
  await waitFor(() => host.eval("return document.body.dataset.ready === 'true'"), 'the page to be ready');
  await windowAnnounced(orca, await windowOfProcess(host.proc.child.pid));
});
after(async () => {
  console.log(`Orca said, per journey: ${JSON.stringify(journeys, null, 1)}`);
  await orca?.stop();
  await host?.close();
  await user?.remove();
  wm?.stop();
});

// One journey's steps, each what Orca said after it, kept for the log.
function journey(name) {
  const heard = [];
  journeys[name] = heard;
  const keep = (fresh) => {
    heard.push(...fresh);
    return fresh;
  };
  // What the page shows, for a step Orca did not speak.
  const shown = () =>
    host
      .eval(
        "return [document.activeElement?.id, document.getElementById('createStatus').textContent, document.getElementById('openStatus').textContent]",
      )
      .catch(() => null);
  const step = async (listen) => {
    try {
      return keep(await listen());
    } catch (error) {
      error.message += `; the page: ${JSON.stringify(await shown())}`;
      throw error;
    }
  };
  const focusScript = (selector) => `document.querySelector(${JSON.stringify(selector)}).focus();`;
  return {
    press: (key, expect, what) => step(() => press(orca, key, expect, what)),
    after: (act, expect, what) => step(() => heardAfter(orca, act, expect, what)),
    // The focus moved there by script, from elsewhere: a focus that does
    // not move is not spoken, so one already there first goes to the
    // language switch.
    focus: (selector, expect) =>
      step(async () => {
        if (await host.eval(`return document.activeElement === document.querySelector(${JSON.stringify(selector)})`)) {
          await heardAfter(
            orca,
            () => host.eval(focusScript('#langSwitch')),
            (s) => s.endsWith(' push button.'),
          );
        }
        return heardAfter(orca, () => host.eval(focusScript(selector)), expect);
      }),
  };
}

const activeView = () => host.eval("return document.querySelector('.win-view.is-active').dataset.view");
const showView = (view) => host.eval(`document.querySelector('.win-nav__item[data-view="${view}"]').click();`);

async function switchViews(words, steps, chosen, view) {
  const step = journey(`view switcher (${words === it ? 'it' : 'en'})`);
  await showView('create');
  // The switcher, described by the view it shows.
  const on = await step.focus('#viewMenuBtn', `${words['nav.views']} collapsed push button.`);
  assert.ok(on.includes(`${words['nav.create']}.`), `the switcher tells the current view: ${JSON.stringify(on)}`);
  // Return opens it on the current view; the arrows walk the views.
  await step.press('Return', `${words['nav.create']} push button.`);
  for (const name of steps) await step.press('Down', `${words[name]} push button.`);
  // Return picks one: the focus is back on the switcher, which says the view chosen.
  const back = await step.press('Return', `${words[chosen]}.`);
  assert.ok(
    back.some((s) => s.startsWith(`${words['nav.views']} `) && s.endsWith(' push button.')),
    JSON.stringify(back),
  );
  assert.equal(await activeView(), view);
}

test('the compact view switcher: opened, walked and a view picked, in Italian', async () => {
  await switchViews(it, ['nav.open', 'nav.filemanager'], 'nav.filemanager', 'filemanager');
});

test('the compact view switcher in English', async () => {
  await host.eval("document.getElementById('langSwitch').click();");
  await waitFor(() => host.eval("return document.documentElement.lang === 'en'"), 'English');
  try {
    await switchViews(en, ['nav.open'], 'nav.open', 'open');
  } finally {
    await host.eval("document.getElementById('langSwitch').click();");
    await waitFor(() => host.eval("return document.documentElement.lang === 'it'"), 'Italian again');
  }
});

const RECORDS = ['Alfa.txt', 'Beta.txt', 'Gamma.txt'].map((name, i) =>
  // Newest first: Alfa, Beta, Gamma.
  fakeRecord(`card-${i}`, { displayName: name, savedAt: `2026-03-0${3 - i}T10:00:00.000Z` }),
);
const place = (name, n) => `${name} ${it['fm.cardPosition'].replace('{n}', n).replace('{total}', RECORDS.length)}.`;
const card = (i, action) => `#fmGrid .win-fm-card[data-id="card-${i}"] [data-action="${action}"]`;

test("the File manager's cards: each control says its card's name and place in the list", async () => {
  await host.eval(`${VAULT_DB_HELPERS}
    const db = await vaultDb(); await putVaultRecords(db, ${JSON.stringify(RECORDS)}); db.close();`);
  await showView('filemanager');
  await waitFor(() => host.eval(`return document.querySelectorAll('#fmGrid .win-fm-card').length === 3`), 'the cards');
  const step = journey('File manager cards');
  const first = await step.focus(card(0, 'open'), `${it['fm.open']} push button.`);
  assert.ok(first.includes(place('Alfa.txt', 1)), JSON.stringify(first));
  await step.press('Tab', `${it['fm.download']} push button.`);
  await step.press('Tab', `${it['fm.delete']} push button.`);
  // On to the next card, whose menu button comes first.
  const next = await step.press('Tab', place('Beta.txt', 2));
  assert.ok(next.includes(`${it['fm.menu']} combo box.`), JSON.stringify(next));
  await step.press('Tab', `${it['fm.open']} push button.`);
});

test("a card's context menu from the keyboard: Shift+F10 and the Menu key, its items named, Escape back to the card", async () => {
  const step = journey('card context menu');
  await step.focus(card(1, 'download'), place('Beta.txt', 2));
  const items = [it['fm.open'], it['fm.download'], it['fm.copyLink'], it['fm.rename'], it['fm.delete']];
  const opened = await step.press('shift+F10', `${items[0]}.`);
  assert.ok(opened.includes('menu'), JSON.stringify(opened));
  for (const item of items.slice(1)) await step.press('Down', `${item}.`);
  await step.press('Escape', `${it['fm.download']} push button.`);
  assert.equal(await host.eval('return document.activeElement.dataset.action'), 'download');
  await step.press('Menu', `${items[0]}.`);
  await step.press('Escape', place('Beta.txt', 2));
});

test('the clear-all dialog: its title, text and buttons spoken, Escape back to its button', async () => {
  const step = journey('clear-all dialog');
  await step.focus('#fmClearBtn', `${it['fm.clearAll']} push button.`);
  const dialog = await step.press('Return', `${it['modal.cancel']} push button.`);
  assert.ok(
    dialog.includes(`${it['fm.clearConfirmTitle']} dialog ${it['fm.clearConfirmText']}`),
    JSON.stringify(dialog),
  );
  await step.press('Tab', `${it['modal.delete']} push button.`);
  await step.press('Escape', `${it['fm.clearAll']} push button.`);
  assert.equal(
    await host.eval("return document.querySelectorAll('#fmGrid .win-fm-card').length"),
    3,
    'nothing cleared',
  );
});

// The test host's scripted dialogs: the file chooser and the save dialog.
async function answerNext(event, request, act) {
  const before = host.events.length;
  await act();
  await host.event((e) => host.events.indexOf(e) >= before && e.event === event, event);
  await host.request(request.op, request.fields);
}

const statusOf = (id) => host.eval(`return document.getElementById('${id}').textContent`);

test('the outcome of a create, refused and done, spoken where the focus waits', async () => {
  const step = journey('create outcome');
  const source = join(user.home, 'nota.txt');
  await writeFile(source, 'ciao');
  await showView('create');
  await step.focus('#dropzone .win-dropzone__browse', (s) => s.startsWith(it['create.dropBrowse']));
  await answerNext('file-chooser', { op: 'file-chooser-answer', fields: { paths: [source] } }, () =>
    run('xdotool', ['key', 'Return']),
  );
  await waitFor(async () => (await statusOf('createFileName')).startsWith('nota.txt'), 'the file chosen');

  // Refused: the passwords do not match; Create says why.
  await host.eval(`for (const [id, value] of [['password', 'segreto-1'], ['confirmPassword', 'segreto-2']]) {
    const field = document.getElementById(id); field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true })); }`);
  await step.focus('#createVaultBtn', `${it['create.button']} push button.`);
  const refused = await step.press('Return', `${it['create.errorPassword']}`);
  assert.ok(refused.includes(`${it['create.button']} push button.`), JSON.stringify(refused));

  // Created: the save dialog, then the next step, Download .vault, says the outcome.
  await host.eval(`const field = document.getElementById('confirmPassword'); field.value = 'segreto-1';
    field.dispatchEvent(new Event('input', { bubbles: true }));`);
  const vault = join(user.home, 'nota.vault');
  const created = await step.after(
    () =>
      answerNext('save-dialog', { op: 'save-answer', fields: { path: vault } }, () =>
        run('xdotool', ['key', 'Return']),
      ),
    it['create.success'],
  );
  assert.ok(created.includes(`${it['create.download']} push button.`), JSON.stringify(created));
  assert.equal(await host.eval('return document.activeElement.id'), 'downloadVaultBtn');
  // Tab goes on to the step after it.
  await step.press('Tab', `${it['create.pdfRecap']} push button.`);
});

test('the outcome of an open, refused and done, spoken on Open', async () => {
  const step = journey('open outcome');
  await showView('open');
  await step.focus('#dropzoneOpen .win-dropzone__browse', (s) => s.startsWith(it['create.dropBrowse']));
  await answerNext(
    'file-chooser',
    { op: 'file-chooser-answer', fields: { paths: [join(user.home, 'nota.vault')] } },
    () => run('xdotool', ['key', 'Return']),
  );
  await waitFor(async () => (await statusOf('openFileName')).startsWith('nota.vault'), 'the vault chosen');
  // Tab, as a user goes: a text field focused by script may be followed silently.
  await step.press('Tab', (s) => s.startsWith(`${it['open.password']} password text`), 'the password field');
  await run('xdotool', ['type', '--delay', '60', 'sbagliata']);
  await waitFor(() => host.eval("return document.activeElement.value === 'sbagliata'"), 'the password typed');

  // Refused: a wrong password; Open says why.
  const refused = await step.press('Return', it['open.errorWrongPassword']);
  assert.ok(refused.includes(`${it['open.button']} push button.`), JSON.stringify(refused));
  assert.equal(await statusOf('openStatus'), it['open.errorWrongPassword']);

  // Opened and saved: the place it went is said as well.
  await host.eval(`const field = document.getElementById('unlockPassword'); field.value = 'segreto-1';
    field.dispatchEvent(new Event('input', { bubbles: true }));`);
  const saved = join(user.home, 'nota ritrovata.txt');
  const done = `${it['open.success']} ${it['open.savedTo'].replace('{path}', saved)}`;
  await step.after(
    () =>
      answerNext('save-dialog', { op: 'save-answer', fields: { path: saved } }, () =>
        run('xdotool', ['key', 'Return']),
      ),
    // Orca ends what it says with a full stop.
    `${done}.`,
  );
  assert.equal(await statusOf('openStatus'), done);

  // Refused before any key is derived, each said with why: expired, used up, damaged.
  const refusals = [
    ['scaduto.vault', JSON.stringify(await sealVault({ expiresAt: '2020-01-01T00:00:00.000Z' })), 'error.expired'],
    ['esaurito.vault', JSON.stringify(await sealVault({ maxOpens: 1, openCount: 1 })), 'error.maxOpens'],
    ['rovinato.vault', '{"version": 1, "format": "velmora-web"', 'error.invalid'],
  ];
  for (const [name, text, key] of refusals) {
    const path = join(user.home, name);
    await writeFile(path, text);
    await host.eval("document.querySelector('#dropzoneOpen .win-dropzone__browse').focus();");
    await answerNext('file-chooser', { op: 'file-chooser-answer', fields: { paths: [path] } }, () =>
      run('xdotool', ['key', 'Return']),
    );
    await waitFor(async () => (await statusOf('openFileName')).startsWith(name), `${name} chosen`);
    await host.eval("document.getElementById('openVaultBtn').focus();");
    const said = await step.press('Return', it[key]);
    assert.ok(said.includes(`${it['open.button']} push button.`), `${name}: ${JSON.stringify(said)}`);
  }
  // Nothing typed into a password field was spoken as itself.
  const all = await orca.said();
  assert.deepEqual(
    all.filter((s) => /sbagliata|segreto|^\s*[a-z]\s*$/i.test(s)),
    [],
    'no password spoken',
  );
});
