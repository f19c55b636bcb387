// Saving out from the page: without a host the browser download and its
// texts; with a bridge-shaped stand-in for the host, the dialog, the bytes
// sent as a typed array, the dismissed dialog, and the fallback after a
// failing write. The message box is recorded when it is raised, so the
// tests see that the toast came first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { setupApp } from '../support/browser.mjs';
import { storedRecords, toastTexts, setEnglish } from './fm-support.mjs';
import { ready, createVault, textFile } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// window.__host.answer: what the next save dialog returns; .writeError: the
// text a write rejects with. Calls are journalled with what they carried.
const SCRIPTED_HOST = () => {
  window.__host = { answer: '/home/user/Documenti/out.vault', writeError: null, calls: [] };
  window.__messages = [];
  window.alert = (text) => {
    const toasts = [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent);
    window.__messages.push({ text: String(text), toastsBefore: toasts });
  };
  window.__VELMORA__ = {
    core: {
      invoke: async (command, payload, options) => {
        // The page tells a host its language and tidies the library's files at
        // its start; that is no part of saving.
        if (command === 'app.set_language') return payload.lang;
        if (command.startsWith('library.')) return { ids: [] };
        const entry = { command };
        window.__host.calls.push(entry);
        if (command === 'dialog.save') {
          entry.payload = payload;
          return window.__host.answer;
        }
        if (command === 'fs.write_file') {
          entry.isTypedArray = payload instanceof Uint8Array;
          entry.isBlob = payload instanceof Blob;
          entry.text = new TextDecoder().decode(payload);
          entry.headers = options?.headers;
          if (window.__host.writeError) throw new Error(window.__host.writeError);
          return null;
        }
        throw new Error(`Command ${command} not found`);
      },
    },
  };
};

const RECORD_MESSAGES = () => {
  window.__messages = [];
  window.alert = (text) => {
    const toasts = [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent);
    window.__messages.push({ text: String(text), toastsBefore: toasts });
  };
};

// What the host does when a download it carried out ends: a report into the page.
const reportDownload = (page, download, detail) =>
  page.evaluate(
    ({ uri, detail }) => window.dispatchEvent(new CustomEvent('velmora:download', { detail: { uri, ...detail } })),
    { uri: download.url(), detail },
  );

async function createdPage(init) {
  const opened = await app.newPage({ init });
  await ready(opened.page);
  await createVault(opened.page, { file: textFile('relazione finale.pdf', 'pdf bytes', 'application/pdf') });
  return opened;
}

test('through the host: the dialog proposes the name, the write gets the exact document, then toast and message box', async () => {
  const { page, context } = await createdPage(SCRIPTED_HOST);
  const [record] = await storedRecords(page);
  const { displayName, savedAt, ...sealed } = record;
  await page.click('#downloadVaultBtn');
  await page.waitForFunction(() => window.__messages.length === 1);
  const calls = await page.evaluate(() => window.__host.calls);
  assert.deepEqual(
    calls.map((c) => c.command),
    ['dialog.save', 'fs.write_file'],
  );
  assert.deepEqual(calls[0].payload, { options: { defaultPath: 'relazione finale.pdf.vault' } });
  assert.equal(calls[1].isTypedArray, true);
  assert.equal(calls[1].isBlob, false);
  assert.equal(calls[1].text, JSON.stringify(sealed));
  assert.deepEqual(calls[1].headers, { path: encodeURIComponent('/home/user/Documenti/out.vault'), options: '{}' });
  const saved = 'File salvato in: /home/user/Documenti/out.vault';
  assert.deepEqual((await toastTexts(page)).at(-1), { text: saved, type: 'success' });
  const [message] = await page.evaluate(() => window.__messages);
  assert.equal(message.text, 'File salvato con successo:\n\n/home/user/Documenti/out.vault');
  assert.ok(message.toastsBefore.includes(saved), 'the toast is raised before the message box');
  await context.close();
});

test("the host's save texts follow the English UI", async () => {
  const { page, context } = await app.newPage({ init: SCRIPTED_HOST });
  await ready(page);
  await setEnglish(page);
  await createVault(page);
  await page.click('#downloadVaultBtn');
  await page.waitForFunction(() => window.__messages.length === 1);
  assert.deepEqual((await toastTexts(page)).at(-1), {
    text: 'File saved to: /home/user/Documenti/out.vault',
    type: 'success',
  });
  assert.equal(
    (await page.evaluate(() => window.__messages))[0].text,
    'File saved successfully:\n\n/home/user/Documenti/out.vault',
  );
  await context.close();
});

test('a dismissed dialog shows nothing, writes nothing and downloads nothing', async () => {
  const { page, context } = await createdPage(SCRIPTED_HOST);
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  // The create's own toast expires on its timer meanwhile; start from none.
  await page.evaluate(() => document.getElementById('toastRoot').replaceChildren());
  await page.evaluate(() => {
    window.__host.answer = null;
  });
  await page.click('#downloadVaultBtn');
  await page.waitForFunction(() => window.__host.calls.length === 1);
  // a second save with a path proves the first one has fully ended
  await page.evaluate(() => {
    window.__host.answer = '/tmp/second.vault';
  });
  await page.click('#downloadVaultBtn');
  await page.waitForFunction(() => window.__messages.length === 1);
  const calls = await page.evaluate(() => window.__host.calls.map((c) => c.command));
  assert.deepEqual(calls, ['dialog.save', 'dialog.save', 'fs.write_file']);
  assert.deepEqual(
    (await toastTexts(page)).map((t) => t.text),
    ['File salvato in: /tmp/second.vault'],
  );
  assert.equal(downloads.length, 0);
  await context.close();
});

test('a failing write falls back to a download with the fallback texts and one console warning', async () => {
  const { page, context } = await createdPage(SCRIPTED_HOST);
  const warnings = [];
  page.on('console', (msg) => {
    if (msg.type() === 'warning') warnings.push(msg.text());
  });
  await page.evaluate(() => {
    window.__host.writeError = 'forbidden path: /home/user/Documenti/out.vault';
  });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
  // The host tells the page how its download ended; the stand-in does the same.
  await reportDownload(page, download, { state: 'finished', path: '/home/user/Scaricati/relazione finale.pdf.vault' });
  await page.waitForFunction(() => window.__messages.length === 1);
  assert.equal(download.suggestedFilename(), 'relazione finale.pdf.vault');
  const [record] = await storedRecords(page);
  const { displayName, savedAt, ...sealed } = record;
  assert.equal(await readFile(await download.path(), 'utf8'), JSON.stringify(sealed));
  const toast = 'File scaricato: relazione finale.pdf.vault. Controlla la cartella Download.';
  assert.deepEqual((await toastTexts(page)).at(-1), { text: toast, type: 'success' });
  const [message] = await page.evaluate(() => window.__messages);
  assert.equal(message.text, 'File scaricato: relazione finale.pdf.vault\n\nControlla la cartella Download.');
  assert.ok(message.toastsBefore.includes(toast));
  assert.equal(warnings.length, 1);
  assert.match(warnings[0], /^Native file save failed, falling back to browser download\./);
  assert.match(warnings[0], /forbidden path/);
  await context.close();
});

test('a fallback download the host reports as failed ends in the not-saved texts naming the folder, never a success', async () => {
  const { page, context } = await createdPage(SCRIPTED_HOST);
  await page.evaluate(() => {
    window.__host.writeError = 'No space left on device';
  });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
  await reportDownload(page, download, {
    state: 'failed',
    folder: '/home/user/Scaricati',
    reason: 'No space left on device',
  });
  await page.waitForFunction(() => window.__messages.length === 1);
  const [message] = await page.evaluate(() => window.__messages);
  assert.match(message.text, /^File non salvato: relazione finale\.pdf\.vault\n\n/);
  assert.match(message.text, /\/home\/user\/Scaricati: No space left on device/);
  const toasts = await toastTexts(page);
  assert.ok(!toasts.some((t) => t.text.startsWith('File scaricato')), JSON.stringify(toasts));
  assert.equal(toasts.at(-1).type, 'error');
  await context.close();
});

test('without a host the download starts at once, without a warning', async () => {
  const { page, context } = await createdPage(RECORD_MESSAGES);
  const warnings = [];
  page.on('console', (msg) => {
    if (msg.type() === 'warning') warnings.push(msg.text());
  });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
  await page.waitForFunction(() => window.__messages.length === 1);
  assert.equal(download.suggestedFilename(), 'relazione finale.pdf.vault');
  const [message] = await page.evaluate(() => window.__messages);
  assert.equal(message.text, 'File scaricato: relazione finale.pdf.vault\n\nControlla la cartella Download.');
  assert.deepEqual(warnings, []);
  // the temporary address is released at once
  const leftover = await page.evaluate(() => [...document.querySelectorAll('a[download]')].length);
  assert.equal(leftover, 0);
  await context.close();
});

test('the download buttons stay usable while a save runs', async () => {
  const { page, context } = await createdPage(() => {
    // a dialog that stays open until the test answers it
    window.__answer = null;
    window.alert = () => {};
    window.__VELMORA__ = {
      core: {
        invoke: (command) =>
          command === 'dialog.save'
            ? new Promise((resolve) => {
                window.__answer = resolve;
              })
            : Promise.resolve(null),
      },
    };
  });
  await page.click('#downloadVaultBtn');
  await page.waitForFunction(() => typeof window.__answer === 'function');
  assert.equal(await page.$eval('#downloadVaultBtn', (b) => b.disabled), false);
  await page.evaluate(() => window.__answer(null));
  await context.close();
});
