// The built UI document is self-contained: it loads with no request beyond
// the document itself, carries jsPDF as an inert block evaluated on first
// use, and carries the Inter faces as bytes: the latin ones are in place
// before the body is laid out, the latin-ext ones join once the page has
// loaded, each limited to its subset's characters. Set-up runs once the
// markup is parsed, before the inert blocks after it; data-ready waits for them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp, ROOT } from '../support/browser.mjs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

test('the page makes no request other than the document itself', async () => {
  const context = await app.browser.newContext();
  const page = await context.newPage();
  const requests = [];
  page.on('request', (req) => requests.push(req.url()));
  await page.goto(app.server.url + '/index.html');
  await page.waitForLoadState('networkidle');
  const external = requests.filter((u) => !u.startsWith('data:') && u !== app.server.url + '/index.html');
  assert.deepEqual(external, []);
  await context.close();
});

test('jsPDF travels inert in the page and evaluates to the library; the Inter font is embedded', async () => {
  const { page, context } = await app.newPage();
  const info = await page.evaluate(async () => {
    await document.fonts.ready;
    const faces = [...document.fonts].filter((f) => f.family.replace(/['"]/g, '') === 'Inter');
    await Promise.all(faces.map((f) => f.load().catch(() => null)));
    const atStart = typeof window.jspdf;
    const source = document.getElementById('jspdfSource');
    const script = document.createElement('script');
    script.textContent = source.textContent;
    document.head.append(script);
    return {
      atStart,
      sourceType: source.type,
      jspdf: typeof window.jspdf?.jsPDF,
      faces: faces.length,
      loaded: faces.filter((f) => f.status === 'loaded').length,
      unlimited: faces.filter((f) => /^U\+0+-10FFFF$/i.test(f.unicodeRange)).length,
    };
  });
  assert.equal(info.atStart, 'undefined', 'jsPDF is not evaluated at start-up');
  assert.equal(info.sourceType, 'text/plain');
  assert.equal(info.jspdf, 'function');
  assert.ok(info.faces >= 4, `expected the Inter faces, found ${info.faces}`);
  assert.equal(info.loaded, info.faces);
  assert.equal(info.unlimited, 0, 'every face carries its unicode-range');
  await context.close();
});

test('the latin Inter faces are ready before the body is parsed; latin-ext joins after the load event', async () => {
  const faces = () =>
    [...document.fonts]
      .filter((f) => f.family.replace(/['"]/g, '') === 'Inter')
      .map((f) => ({
        weight: f.weight,
        status: f.status,
        latin: f.unicodeRange.startsWith('U+0-FF') || /^U\+0+-0*FF,/i.test(f.unicodeRange),
      }));
  // Taken as the body element is created and at the load event, before any
  // later task of the page runs.
  const init = `(${(read) => {
    new MutationObserver((_, observer) => {
      if (!document.body) return;
      window.__facesAtBody = read();
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
    window.addEventListener('load', () => {
      window.__facesAtLoad = read();
    });
  }})(${faces})`;
  const { page, context } = await app.newPage({ init });
  await page.waitForFunction(() => [...document.fonts].length >= 8);
  const result = await page.evaluate(async () => {
    await document.fonts.ready;
    return {
      atBody: window.__facesAtBody,
      atLoad: window.__facesAtLoad,
      bodyFont: getComputedStyle(document.body).fontFamily,
      latin: document.fonts.check('600 16px Inter', 'Cifra il file'),
      latinExt: document.fonts.check('400 16px Inter', 'Łódź Ţară'),
      statuses: [...document.fonts].map((f) => f.status),
    };
  });
  const latinLoaded = [400, 500, 600, 700].map((w) => ({ weight: String(w), status: 'loaded', latin: true }));
  assert.deepEqual(result.atBody, latinLoaded, 'the four latin faces are loaded before the body exists');
  assert.deepEqual(result.atLoad, latinLoaded, 'latin-ext is not decoded before the load event');
  assert.match(result.bodyFont, /^"?Inter"?,/);
  assert.equal(result.latin, true);
  assert.equal(result.latinExt, true, 'latin-ext letters are covered once the page has loaded');
  assert.deepEqual(result.statuses, Array(8).fill('loaded'));
  await context.close();
});

test('set-up runs once the markup is parsed, before the inert blocks; data-ready waits for the whole document', async () => {
  // Taken when set-up applies the theme, at the end of the microtask that
  // follows: what the parser had reached by then.
  const init = () => {
    new MutationObserver((_, observer) => {
      window.__atSetUp = {
        readyState: document.readyState,
        markupEnd: Boolean(document.getElementById('toastRoot')),
        inertBlocks: ['pdfFontRegular', 'jspdfSource', 'vaultWorkerSource'].filter((id) => document.getElementById(id)),
      };
      observer.disconnect();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-theme'] });
  };
  const { page, context, errors } = await app.newPage({ init });
  await page.waitForSelector('body[data-ready="true"]');
  const atReady = await page.evaluate(() => ({
    readyState: document.readyState === 'loading' ? 'loading' : 'parsed',
    inertBlocks: ['pdfFontRegular', 'jspdfSource', 'vaultWorkerSource'].filter((id) => document.getElementById(id)),
  }));
  assert.deepEqual(await page.evaluate(() => window.__atSetUp), {
    readyState: 'loading',
    markupEnd: true,
    inertBlocks: [],
  });
  assert.deepEqual(atReady, {
    readyState: 'parsed',
    inertBlocks: ['pdfFontRegular', 'jspdfSource', 'vaultWorkerSource'],
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test("the sidebar shows the program's one version, in both languages", async () => {
  const { page, context } = await app.newPage();
  await page.waitForSelector('body[data-ready="true"]');
  const { version } = JSON.parse(await readFile(join(ROOT, 'package.json'), 'utf8'));
  assert.equal(await page.textContent('.win-nav__version'), `Desktop · v${version}`);
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.equal(await page.textContent('.win-nav__version'), `Desktop · v${version}`);
  await context.close();
});
