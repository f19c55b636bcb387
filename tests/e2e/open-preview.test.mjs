// The Open view's preview of recovered content: the first 400 bytes as text
// for text types, the binary notice otherwise, markup shown literally.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { referenceSeal } from '../../engine/fixtures/reference-vault.js';
import { ready, openVaultFile, showView } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const a = (n) => 'a'.repeat(n);
const BINARY = 'Contenuto binario. Scarica il file recuperato.';

const CASES = [
  // name, content bytes, mimeType, expected preview (text or notice), as preformatted text?
  ['exactly 400 bytes: whole, no dots', Buffer.from(a(400)), 'text/plain', a(400), true],
  ['401 bytes: first 400 then "..."', Buffer.from(a(400) + 'b'), 'text/plain', `${a(400)}...`, true],
  ['300 bytes of two-byte characters: whole', Buffer.from('è'.repeat(150)), 'text/plain', 'è'.repeat(150), true],
  [
    'a character cut at byte 400: U+FFFD then "..."',
    Buffer.from(a(399) + 'èèè'),
    'text/plain',
    `${a(399)}\uFFFD...`,
    true,
  ],
  [
    'a byte-order mark is not shown',
    Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('ciao\nmondo')]),
    'text/csv',
    'ciao\nmondo',
    true,
  ],
  ['JSON is text', Buffer.from('{"k": [1, 2]}'), 'application/json', '{"k": [1, 2]}', true],
  [
    'markup is shown literally',
    Buffer.from('<img src=x onerror="window.__x=1"><b>bold</b> &amp;'),
    'text/html',
    '<img src=x onerror="window.__x=1"><b>bold</b> &amp;',
    true,
  ],
  ['an image is binary', Buffer.from([0x89, 0x50, 0x4e, 0x47]), 'image/png', BINARY, false],
  ['case matters: "Text/plain" is binary', Buffer.from('hello'), 'Text/plain', BINARY, false],
];

test('preview cases', async () => {
  const { page, context, errors } = await app.newPage();
  await ready(page);
  await showView(page, 'open');
  await page.uncheck('#openSaveToFileManager');
  for (const [name, bytes, mimeType, expected, asText] of CASES) {
    const doc = referenceSeal(bytes, 'preview-pass', { fileName: 'p.bin', mimeType });
    const line = await openVaultFile(page, { doc, password: 'preview-pass' });
    assert.equal(line.look, 'success', name);
    const shown = await page.$eval('#openPreview', (card) => ({
      tag: card.firstElementChild?.tagName,
      count: card.children.length,
      text: card.textContent,
      elements: card.querySelectorAll('*').length,
    }));
    assert.equal(shown.text, expected, name);
    assert.equal(shown.tag, asText ? 'PRE' : 'P', name);
    assert.equal(shown.elements, 1, `${name}: nothing interpreted as markup`);
  }
  assert.equal(await page.evaluate(() => window.__x), undefined);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the text block keeps line breaks, wraps long lines, in a monospace font without margin', async () => {
  const { page, context } = await app.newPage();
  await ready(page);
  await showView(page, 'open');
  const doc = referenceSeal(Buffer.from(`line one\nline two ${'x'.repeat(500)}`), 'pw-style', {
    mimeType: 'text/plain',
  });
  await openVaultFile(page, { doc, password: 'pw-style' });
  const style = await page.$eval('#openPreview pre', (pre) => {
    const s = getComputedStyle(pre);
    return {
      whiteSpace: s.whiteSpace,
      margin: s.margin,
      font: s.fontFamily,
      size: s.fontSize,
      overflow: pre.scrollWidth <= pre.clientWidth,
    };
  });
  assert.equal(style.whiteSpace, 'pre-wrap');
  assert.equal(style.margin, '0px');
  assert.match(style.font, /Consolas.*monospace/);
  assert.equal(style.size, '12px');
  assert.equal(style.overflow, true, 'long lines wrap');
  await context.close();
});
