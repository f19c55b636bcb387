// The built UI document is self-contained: it loads with no request beyond
// the document itself, carries jsPDF before the app script, and its Inter
// faces come from data: URLs.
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

test('jsPDF is available to the app and the Inter font is embedded', async () => {
  const { page, context } = await app.newPage();
  const info = await page.evaluate(async () => {
    await document.fonts.ready;
    const faces = [...document.fonts].filter((f) => f.family.replace(/['"]/g, '') === 'Inter');
    await Promise.all(faces.map((f) => f.load().catch(() => null)));
    return {
      jspdf: typeof window.jspdf?.jsPDF,
      faces: faces.length,
      loaded: faces.filter((f) => f.status === 'loaded').length,
    };
  });
  assert.equal(info.jspdf, 'function');
  assert.ok(info.faces >= 4, `expected the Inter faces, found ${info.faces}`);
  assert.equal(info.loaded, info.faces);
  await context.close();
});
