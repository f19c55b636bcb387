// Orca itself, started before and after the app, with what it says read from
// its debug log: Tab through the Create view names each control and the
// password is never spoken as letters (the other journeys: orca-journeys.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser, startTestHost, waitFor } from './support/host.mjs';
import { run, windowOfProcess } from './support/desktop.mjs';
import { startWindowManager } from './support/drag.mjs';
import { A11Y_ON, startOrca, press, windowAnnounced } from './support/orca.mjs';

const { TRANSLATIONS } = await import('../../ui/i18n/translations.js');
const it = TRANSLATIONS.it;

let wm;
before(async () => {
  wm = await startWindowManager();
});
after(() => wm?.stop());

async function walkCreate(order) {
  const user = await makeUser();
  let orca = null;
  let host = null;
  const heard = [];
  try {
    if (order === 'before') orca = await startOrca(user);
    host = await startTestHost(user, { env: A11Y_ON });
    if (order === 'after') orca = await startOrca(user);
    await waitFor(() => host.eval("return document.body.dataset.ready === 'true'"), 'the page to be ready');
    const id = await windowOfProcess(host.proc.child.pid);
    await windowAnnounced(orca, id);

    const tab = async (name) => {
      heard.push(...(await press(orca, 'Tab', (s) => s.includes(name), `"${name}" spoken`)));
    };
    // The title bar, then the Create view's own controls.
    await tab(`${it['nav.views']} collapsed push button`);
    for (let i = 0; i < 5; i++) await press(orca, 'Tab', (s) => s.endsWith(' push button.'), 'the next button');
    await tab(`${it['create.dropBrowse']} push button`);
    await tab(`${it['create.password']} password text`);
    const typed = await press(orca, 'a', (s) => s === '•', 'the typed character');
    await run('xdotool', ['type', '--delay', '150', 'bc']);
    await new Promise((ok) => setTimeout(ok, 700));
    heard.push(...typed);
    await tab(`${it['field.reveal']} toggle button`);
    await tab(`${it['create.confirm']} password text`);

    const all = await orca.said();
    return { heard, all };
  } finally {
    await orca?.stop();
    await host?.close();
    await user.remove();
  }
}

for (const order of ['before', 'after']) {
  test(`Orca started ${order} the app names the Create view's controls, never the password's letters`, async () => {
    const { heard, all } = await walkCreate(order);
    console.log(`Orca (${order}): ${JSON.stringify(heard)}`);
    assert.ok(heard.includes(`${it['create.password']} password text.`), 'the password field by name and role');
    // Nothing typed into a password field is spoken as itself.
    const letters = all.filter((s) => /^\s*[abc]\s*$/i.test(s));
    assert.deepEqual(letters, [], 'no typed letter spoken');
  });
}
