// The page side of files the desktop host hands over: the host's drag
// replayed as browser drag events (overlay, drop-zone highlight, routing),
// files given on the command line sent to their view, refusals worded for
// the user. The host is stood in for by its page events and by answering the
// page's file chooser with the announced files, as the host does, from real
// files on disk (so each File is disk-backed and dated by its file).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm, utimes, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setupApp } from '../support/browser.mjs';
import { fakeRecord, storedRecords } from './fm-support.mjs';

const vaultJson = (id, fileName) => {
  const { displayName, savedAt, ...doc } = fakeRecord(id, { fileName });
  return JSON.stringify(doc);
};

const FILES = {
  'tok-note': { name: 'note.txt', type: 'text/plain', content: 'hello from the desktop' },
  'tok-vault': {
    name: 'kept.VAULT',
    type: '',
    content: vaultJson('host-drop-1', 'kept.txt'),
  },
};
const NOTE_MODIFIED = Date.UTC(2021, 2, 4, 5, 6, 7, 891);

let app;
let folder;
const pathOf = (token) => join(folder, FILES[token].name);
before(async () => {
  app = await setupApp();
  folder = await mkdtemp(join(tmpdir(), 'velmora-host-files-'));
  for (const token of Object.keys(FILES)) await writeFile(pathOf(token), FILES[token].content);
  await utimes(pathOf('tok-note'), NOTE_MODIFIED / 1000, NOTE_MODIFIED / 1000);
});
after(async () => {
  await app?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// A page with a stand-in host: a bridge object (what tells the page it runs
// in the host) and the answer to the page's chooser request, which the host
// arms with the files it announces. `host.answered` lists the tokens each
// request was answered for; an unknown token gets no file.
async function hostPage({ bridge = true } = {}) {
  const init = bridge ? 'window.__VELMORA__ = { files: {} };' : '';
  const { page } = await app.newPage({ init });
  const host = { armed: [], answered: [] };
  page.on('filechooser', async (chooser) => {
    const files = host.armed;
    host.armed = [];
    host.answered.push(...files.map((f) => f.token));
    await chooser.setFiles(files.filter((f) => FILES[f.token]).map((f) => pathOf(f.token)));
  });
  await page.waitForSelector('body[data-ready="true"]');
  page.host = host;
  return page;
}

const announce = (page, detail) => {
  if (detail.origin === 'drop' || detail.origin === 'argument') page.host.armed = detail.files;
  return page.evaluate((d) => window.dispatchEvent(new CustomEvent('velmora:named-files', { detail: d })), detail);
};
const drag = (page, detail) =>
  page.evaluate((d) => window.dispatchEvent(new CustomEvent('velmora:native-drag', { detail: d })), detail);
const described = (token) => ({ token, name: FILES[token].name, size: FILES[token].content.length, type: '' });
const centre = (page, selector) =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
const state = (page) =>
  page.evaluate(async () => {
    const chosen = async (id) => {
      const file = document.getElementById(id).files[0];
      return file ? { name: file.name, text: await file.text() } : null;
    };
    return {
      view: document.querySelector('.win-view.is-active')?.dataset.view,
      create: await chosen('fileInput'),
      open: await chosen('vaultInput'),
      overlay: document.getElementById('dragOverlay').classList.contains('is-active'),
      zone: document.getElementById('dropzone').classList.contains('is-dragover'),
      toasts: [...document.querySelectorAll('.win-toast__text')].map((t) => t.textContent),
    };
  });

test("the host's drag shows the overlay and the zone's highlight, and leaving clears both", async () => {
  const page = await hostPage();
  const zone = await centre(page, '#dropzone');
  await drag(page, { phase: 'enter', x: 5, y: 5 });
  await drag(page, { phase: 'over', x: 5, y: 5 });
  assert.deepEqual((({ overlay, zone: z }) => ({ overlay, zone: z }))(await state(page)), {
    overlay: true,
    zone: false,
  });
  await drag(page, { phase: 'over', ...zone });
  assert.deepEqual((({ overlay, zone: z }) => ({ overlay, zone: z }))(await state(page)), {
    overlay: true,
    zone: true,
  });
  await drag(page, { phase: 'leave', x: 0, y: 0 });
  assert.deepEqual((({ overlay, zone: z }) => ({ overlay, zone: z }))(await state(page)), {
    overlay: false,
    zone: false,
  });
});

test('a drop lands where the host says: outside the zones by the routing, on a zone in its input', async () => {
  const page = await hostPage();
  await page.click('.win-nav__item[data-view="activity"]');
  const outside = await centre(page, '.win-view.is-active');
  await drag(page, { phase: 'over', ...outside });
  await announce(page, { origin: 'drop', files: [described('tok-note')], refused: [], point: outside });
  await page.waitForFunction(() => document.getElementById('fileInput').files.length === 1);
  let s = await state(page);
  assert.equal(s.view, 'create');
  assert.deepEqual(s.create, { name: 'note.txt', text: 'hello from the desktop' });
  assert.equal(s.overlay, false);

  await page.click('.win-nav__item[data-view="open"]');
  const zone = await centre(page, '#dropzoneOpen');
  await announce(page, {
    origin: 'drop',
    files: [described('tok-vault'), described('tok-note')],
    refused: [],
    point: zone,
  });
  await page.waitForFunction(() => document.getElementById('vaultInput').files.length === 1);
  s = await state(page);
  assert.equal(s.view, 'open');
  assert.equal(s.open.name, 'kept.VAULT');
  assert.equal(s.create.name, 'note.txt');

  await announce(page, { origin: 'drop', files: [described('tok-vault')], refused: [], point: { x: 2, y: 2 } });
  await page.waitForFunction(() => document.querySelector('.win-toast.is-success'));
  assert.deepEqual(
    (await storedRecords(page)).map((r) => r.id),
    ['host-drop-1'],
  );
});

test('given files open their view; refusals and unreadable tokens are told in the page language', async () => {
  const page = await hostPage();
  await announce(page, { origin: 'argument', files: [described('tok-vault')], refused: [] });
  await page.waitForFunction(() => document.getElementById('vaultInput').files.length === 1);
  assert.equal((await state(page)).view, 'open');

  await announce(page, { origin: 'argument', files: [described('tok-note')], refused: [] });
  await page.waitForFunction(() => document.getElementById('fileInput').files.length === 1);
  assert.equal((await state(page)).view, 'create');

  await announce(page, {
    origin: 'argument',
    files: [{ token: 'tok-gone', name: 'gone.txt', size: 1, type: '' }],
    refused: [
      { name: 'Documenti', reason: 'folder' },
      { name: 'https://example.com/', reason: 'link' },
    ],
  });
  await page.waitForFunction(() => document.querySelectorAll('.win-toast__text').length === 3);
  const s = await state(page);
  assert.deepEqual(s.toasts.sort(), [
    'Impossibile leggere «gone.txt».',
    '«Documenti» è una cartella: scegli un file.',
    '«https://example.com/» non è un link di Velmora.',
  ]);
  assert.deepEqual(page.host.answered, ['tok-vault', 'tok-note', 'tok-gone']);
  assert.equal(s.create.name, 'note.txt');
});

test('chosen and saved files are announced only for their tokens, the refusals of a chooser in words; a dropped File is the file on disk', async () => {
  const page = await hostPage();
  for (const origin of ['chooser', 'saved']) {
    await announce(page, { origin, files: [described('tok-note')], refused: [{ name: origin, reason: 'folder' }] });
  }
  const s = await state(page);
  // The chooser's input never gets a refused file, so the refusal is said.
  assert.deepEqual([page.host.answered, s.toasts, s.create], [[], ['«chooser» è una cartella: scegli un file.'], null]);

  const zone = await centre(page, '#dropzone');
  await announce(page, { origin: 'drop', files: [described('tok-note')], refused: [], point: zone });
  await page.waitForFunction(() => document.getElementById('fileInput').files.length === 1);
  assert.deepEqual(page.host.answered, ['tok-note']);
  assert.equal(await page.evaluate(() => document.getElementById('fileInput').files[0].lastModified), NOTE_MODIFIED);
});

test('in a plain browser the host events are ignored', async () => {
  const page = await hostPage({ bridge: false });
  await announce(page, {
    origin: 'argument',
    files: [described('tok-note')],
    refused: [{ name: 'x', reason: 'folder' }],
  });
  await drag(page, { phase: 'enter', x: 5, y: 5 });
  const s = await state(page);
  assert.deepEqual([s.view, s.create, s.overlay, s.toasts], ['create', null, false, []]);
});
