// The save dialog and the message box in the real WebKitGTK host: where the
// save dialog starts (the folder last used for that kind of file, kept in the
// profile across starts, else Documents, else home), GTK's own translated
// labels on its chooser, and a message box sized for a long text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor } from './support/host.mjs';

const ITALIAN = 'it_IT.UTF-8';

// A user whose Documents folder is set and exists.
async function userWithDocuments() {
  const user = await makeUser();
  user.documents = join(user.home, 'Documenti');
  await mkdir(user.documents);
  await writeFile(
    join(user.config, 'user-dirs.dirs'),
    'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\nXDG_DOCUMENTS_DIR="$HOME/Documenti"\n',
  );
  return user;
}

// Asks the page's bridge for a save path; resolves with the scripted dialog's event and the page's answer.
async function scriptedSave(host, proposed, answer) {
  const before = host.events.length;
  const result = host.eval(
    `return await window.__VELMORA__.dialog.save({ defaultPath: ${JSON.stringify(proposed)} });`,
  );
  const asked = await host.event(
    (e) => host.events.indexOf(e) >= before && e.event === 'save-dialog',
    `the save dialog for ${proposed}`,
  );
  await host.request('save-answer', { path: answer });
  return { asked, result: await result };
}

test('the save dialog starts in the folder last used for the kind of file, else Documents', async () => {
  const user = await userWithDocuments();
  const vaults = join(user.root, 'Archivio vault');
  const recovered = join(user.root, 'recuperati');
  await mkdir(vaults);
  await mkdir(recovered);
  let host = await startTestHost(user);
  try {
    const steps = [
      // [proposed name, expected start folder, answer]
      ['relazione.docx.vault', user.documents, join(vaults, 'relazione.docx.vault')],
      ['seconda.vault', vaults, null], // cancelled: remembers nothing
      ['relazione.docx', user.documents, join(recovered, 'relazione.docx')],
      ['altra.VAULT', vaults, join(vaults, 'altra.VAULT')],
      ['nota.txt', recovered, null],
      ['recap.pdf', user.documents, null],
    ];
    for (const [proposed, start, answer] of steps) {
      const { asked, result } = await scriptedSave(host, proposed, answer);
      assert.equal(asked.defaultPath, proposed);
      assert.equal(asked.startFolder, start, proposed);
      assert.equal(result, answer);
    }
    const settings = JSON.parse(await readFile(join(user.data, 'com.tarnwick.velmora', 'settings.json'), 'utf8'));
    assert.deepEqual(settings.saveFolders, { vault: vaults, file: recovered });

    // A later start of the application remembers them.
    await host.close();
    host = await startTestHost(user);
    assert.equal((await scriptedSave(host, 'x.vault', null)).asked.startFolder, vaults);
    assert.equal((await scriptedSave(host, 'x.bin', null)).asked.startFolder, recovered);

    // A remembered folder that is gone falls back to Documents; a proposed absolute path keeps its folder.
    await rm(vaults, { recursive: true });
    assert.equal((await scriptedSave(host, 'x.vault', null)).asked.startFolder, user.documents);
    assert.equal((await scriptedSave(host, join(recovered, 'y.vault'), null)).asked.startFolder, recovered);
  } finally {
    await host.close();
    await user.remove();
  }
});

test('without a Documents folder the save dialog starts at home, not in the working directory', async () => {
  const userDirs = ['XDG_DOWNLOAD_DIR="$HOME/Downloads"\n', 'XDG_DOCUMENTS_DIR="$HOME/Does not exist"\n'];
  for (const content of userDirs) {
    const user = await makeUser();
    await writeFile(join(user.config, 'user-dirs.dirs'), content);
    const host = await startTestHost(user);
    try {
      assert.equal((await scriptedSave(host, 'a.vault', null)).asked.startFolder, user.home, content);
    } finally {
      await host.close();
      await user.remove();
    }
  }
});

// GTK's chooser, as the product shows it: its folder, its name, its labels.
async function openChooser(host, proposed) {
  const result = host.eval(
    `return await window.__VELMORA__.dialog.save({ defaultPath: ${JSON.stringify(proposed)} });`,
  );
  const [chooser] = await waitFor(async () => {
    const list = await host.request('save-choosers');
    return list.length === 1 && list[0].folder ? list : null;
  }, `GTK's save chooser for ${proposed}`);
  return { chooser, result };
}

const hasItalian = () =>
  execFileSync('locale', ['-a'], { encoding: 'utf8' })
    .split('\n')
    .some((name) => /^it_IT\.utf-?8$/i.test(name));

test("GTK's save chooser: labels in the interface language, the start folder, the name, and the folder remembered", async () => {
  assert.ok(hasItalian(), `the ${ITALIAN} locale is missing: scripts/bootstrap generates it`);
  // The interface's language, not the process's: an Italian desktop whose
  // user picked English gets an English dialog.
  const ITALIAN_WORDS = { title: 'Salva file', accept: '_Salva', cancel: '_Annulla' };
  const cases = [
    { lang: ITALIAN, picked: null, ...ITALIAN_WORDS },
    { lang: ITALIAN, picked: 'en', title: 'Save file', accept: '_Save', cancel: '_Cancel' },
    { lang: 'C.UTF-8', picked: null, ...ITALIAN_WORDS },
  ];
  for (const c of cases) {
    const user = await userWithDocuments();
    const env = { VELMORA_TEST_GTK_SAVE_DIALOG: '1', LANG: c.lang, LC_ALL: '', LANGUAGE: '', LC_MESSAGES: '' };
    const host = await startTestHost(user, { env });
    try {
      const settings = join(user.data, 'com.tarnwick.velmora', 'settings.json');
      const reported = async () => JSON.parse(await readFile(settings, 'utf8').catch(() => '{}')).interfaceLanguage;
      await waitFor(async () => (await reported()) === 'it', 'the page to report its language');
      if (c.picked) {
        await waitFor(() => host.eval("return document.body.dataset.ready === 'true'"), 'the page to be ready');
        await host.eval("document.getElementById('langSwitch').click();");
        await waitFor(async () => (await reported()) === c.picked, 'the pick to be reported');
      }
      const first = await openChooser(host, 'relazione.docx.vault');
      assert.deepEqual(first.chooser, {
        title: c.title,
        folder: user.documents,
        name: 'relazione.docx.vault',
        accept: c.accept,
        cancel: c.cancel,
        action: 'save',
        multiple: false,
        filters: 0,
        filtered: false,
        filter: null,
      });
      const target = join(user.root, 'scelta', 'relazione.docx.vault');
      await mkdir(join(user.root, 'scelta'));
      await host.request('save-chooser-answer', { path: target });
      assert.equal(await first.result, target);

      const second = await openChooser(host, 'altro.vault');
      assert.equal(second.chooser.folder, join(user.root, 'scelta'));
      await host.request('save-chooser-answer', { path: null });
      assert.equal(await second.result, null);
    } finally {
      await host.close();
      await user.remove();
    }
  }
});

test('the message box is sized for its text: long text wraps at a readable width, nothing is clipped', async () => {
  const user = await makeUser();
  const host = await startTestHost(user);
  const longPath = `/home/utente/${'cartella-con-un-nome-molto-lungo/'.repeat(8)}relazione.docx.vault`;
  const paragraph = 'Questo è un messaggio lungo che deve andare a capo. '.repeat(30);
  const texts = { short: 'Fatto.', path: `File salvato con successo:\n\n${longPath}`, paragraph };
  const sizes = {};
  try {
    for (const [name, text] of Object.entries(texts)) {
      await host.eval(`alert(${JSON.stringify(text)}); return true;`);
      const [box] = await waitFor(async () => {
        const list = await host.request('message-boxes');
        return list.length === 1 && list[0].size.width > 0 && list[0].size.labels.length ? list : null;
      }, `the message box (${name})`);
      assert.equal(box.text, text);
      sizes[name] = box.size;
      for (const label of box.size.labels) {
        assert.ok(label.needed <= label.height, `${name}: text clipped (${JSON.stringify(label)})`);
      }
      assert.ok(box.size.width <= 640, `${name}: ${box.size.width} px wide`);
      assert.ok(box.size.height <= 700, `${name}: ${box.size.height} px high (the screen has 800)`);
      await host.request('dismiss-message-boxes');
      await waitFor(async () => (await host.request('message-boxes')).length === 0, 'the box closed');
    }
    assert.ok(sizes.short.width < sizes.paragraph.width, 'a short text gets a narrower box');
    assert.ok(sizes.short.height < sizes.paragraph.height, 'a long text gets a taller box');
  } finally {
    await host.close();
    await user.remove();
  }
});
