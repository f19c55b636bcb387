// The built UI document is self-contained: it loads with no request beyond
// the document itself, carries jsPDF as an inert block evaluated on first
// use, and its Inter faces come from data: URLs, each limited to its subset's
// characters so only the faces the text needs are decoded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';

let app;
before(async () => { app = await setupApp(); });
after(async () => { await app?.close(); });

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
