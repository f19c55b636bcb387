// What follows a create inside the desktop host's WebKitGTK: a document
// dropped on the window becomes the Create view's file; a created vault's
// share link leads to its password dialog in this window; its PDF recap lands
// in the download folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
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

const { inPage, click } = pageSteps(() => host);

test("a document dropped while the File manager shows becomes the Create view's file", async () => {
  await click('.win-nav__item[data-view="filemanager"]');
  await host.eval(`
    const data = new DataTransfer();
    data.items.add(new File(['x'.repeat(3000)], 'Ελληνικά.pdf'));
    for (const type of ['dragenter', 'dragover', 'drop']) document.getElementById('fmGrid').dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));`);
  await inPage("document.querySelector('.win-view.is-active').dataset.view === 'create'");
  await inPage("document.getElementById('createFileName').textContent === 'Ελληνικά.pdf · 2.9 KB'");
});

test('a created vault: its share link leads to its password dialog here, its PDF recap lands in the download folder', async () => {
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

  await click('.win-nav__item[data-view="pdf"]');
  await click('#downloadRecapPdfBtn2');
  const name = '-.txt-recap.pdf';
  const file = join(user.downloads, name);
  await waitFor(
    async () => (await readdir(user.downloads).catch(() => [])).includes(name),
    'the PDF in the download folder',
  );
  await waitFor(async () => (await readFile(file)).subarray(-6).toString().includes('%%EOF'), 'the whole PDF');
  const text = execFileSync('pdftotext', ['-layout', file, '-'], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  for (const expected of ['Vault Recap', 'Ελληνικά σημειώσεις.txt', 'host-pass-2', link, 'Unlimited']) {
    assert.ok(text.includes(expected), `the recap lacks ${expected}`);
  }
});
