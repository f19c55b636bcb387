// What follows a create inside the desktop host's WebKitGTK: a document
// dropped on the window becomes the Create view's file; a created vault's
// share link leads to its password dialog in this window; its PDF recap is
// saved through the save dialog (the folder last used for PDFs), says where,
// leaves nothing in the download folder, tells the truth about the password
// it holds, and links to the share link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';

let user;
let host;
before(async () => {
  user = await makeUser();
  host = await startAppHost(user, { english: true });
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click, toastShown } = pageSteps(() => host);

test("a document dropped while the File manager shows becomes the Create view's file", async () => {
  await click('.win-nav__item[data-view="filemanager"]');
  await host.eval(`
    const data = new DataTransfer();
    data.items.add(new File(['x'.repeat(3000)], 'Ελληνικά.pdf'));
    for (const type of ['dragenter', 'dragover', 'drop']) document.getElementById('fmGrid').dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));`);
  await inPage("document.querySelector('.win-view.is-active').dataset.view === 'create'");
  await inPage("document.getElementById('createFileName').textContent === 'Ελληνικά.pdf · 2.9 KB'");
});

test('a created vault: its share link leads to its password dialog here, its PDF recap goes through the save dialog and links to it', async () => {
  await click('.win-nav__item[data-view="create"]');
  await host.eval(`
    const input = document.getElementById('fileInput');
    const data = new DataTransfer();
    data.items.add(new File(['sealed in the host'], 'Ελληνικά σημειώσεις.txt', { type: 'text/plain' }));
    input.files = data.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    document.getElementById('password').value = 'host-pass-2';
    document.getElementById('confirmPassword').value = 'host-pass-2';
    document.getElementById('createVaultBtn').click();`);
  await inPage("!document.getElementById('downloadRecapPdfBtn2').disabled");
  const link = await host.eval("return document.getElementById('shareLink').href");
  assert.match(link, /^velmora:\/\/app\/index\.html\?v=[0-9a-f-]{36}$/);

  // The share link is the page's own address: the click stays in this window.
  const before = host.events.length;
  await click('.win-nav__item[data-view="pdf"]');
  await click('#shareLink');
  await inPage("document.querySelector('.win-view.is-active').dataset.view === 'filemanager'");
  await inPage("document.getElementById('modalPasswordInput')");
  assert.match(
    await host.eval("return document.querySelector('.win-modal__text').textContent"),
    /^Vault: Ελληνικά σημειώσεις\.txt$/,
  );
  assert.equal(host.events.slice(before).filter((e) => e.event === 'open-url').length, 0);
  assert.equal((await host.request('windows')).length, 1);
  await click('#modalCancelBtn');

  // The card says what the PDF is, before it is saved, in either language.
  await click('.win-nav__item[data-view="pdf"]');
  const card = () =>
    host.eval(`return [document.querySelector('.win-pdf-card__badge').textContent,
      document.getElementById('pdfRecapWarning').textContent]`);
  assert.deepEqual(await card(), [
    '📄 Recap with password',
    'The PDF holds the password in clear and is not encrypted: whoever has the PDF has the password. Keep it as safe as the password itself.',
  ]);
  await click('#langSwitch');
  assert.deepEqual(await card(), [
    '📄 PDF con password',
    'Il PDF riporta la password in chiaro e non è cifrato: chi ha il PDF ha la password. Conservalo come la password stessa.',
  ]);
  await click('#langSwitch');

  const recaps = join(user.root, 'Recaps');
  await mkdir(recaps);
  const saveRecap = async (path) => {
    const asked = host.events.length;
    await click('#downloadRecapPdfBtn2');
    const dialog = await host.event(
      (e) => host.events.indexOf(e) >= asked && e.event === 'save-dialog',
      'the save dialog of the recap',
    );
    await host.request('save-answer', { path });
    return dialog;
  };
  const name = '-.txt-recap.pdf';
  const first = await saveRecap(join(recaps, name));
  assert.equal(first.defaultPath, name);
  const file = join(recaps, name);
  await toastShown(`File saved to: ${file}`);
  // The next one starts in the folder last used for PDFs; a dismissed dialog saves nothing.
  const second = await saveRecap(null);
  assert.equal(second.startFolder, recaps);
  assert.deepEqual(await readdir(user.downloads).catch(() => []), []);
  assert.deepEqual(await readdir(recaps), [name]);

  const text = execFileSync('pdftotext', ['-layout', file, '-'], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  for (const expected of ['Vault Recap', 'Ελληνικά σημειώσεις.txt', 'host-pass-2', link, 'Unlimited']) {
    assert.ok(text.includes(expected), `the recap lacks ${expected}`);
  }
  // The share link is a link annotation on the page whose target is the share link.
  const pdf = (await readFile(file)).toString('latin1');
  const page = /\/Type \/Page\b[^s][\s\S]*?\/Annots \[([^\]]*)\]/.exec(pdf);
  assert.ok(page, 'the page has annotations');
  const annotations = [...pdf.matchAll(/\/Subtype \/Link[\s\S]*?\/URI \(([^)]*)\)/g)].map((m) => m[1]);
  assert.deepEqual(annotations, [link]);
});
