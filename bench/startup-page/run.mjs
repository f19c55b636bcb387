// The page's own start-up in Chromium for two builds of the UI document, in
// interleaved rounds: from navigation to the page saying it is ready
// (body[data-ready="true"]), and the document's size, raw and as the host's
// table keeps it (Brotli, quality 11). Prints figures; never fails on time.
//
//   node bench/startup-page/run.mjs REFERENCE.html [CANDIDATE.html] [--rounds 15]
//
// CANDIDATE defaults to this build's build/ui/index.html. For the reference,
// bundle another revision's page, e.g. main's:
//   git archive main | tar -x -C /tmp/main-ui && ln -s "$PWD/node_modules" /tmp/main-ui/ &&
//   (cd /tmp/main-ui && node scripts/build-ui.mjs /tmp/main-ui/out)
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { brotliCompressSync, constants } from 'node:zlib';
import { launchBrowser, UI_DOCUMENT } from '../../tests/support/browser.mjs';

const args = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && all[i - 1] !== '--rounds');
const roundsAt = process.argv.indexOf('--rounds');
const ROUNDS = roundsAt > 0 ? Number(process.argv[roundsAt + 1]) : 15;
if (args.length < 1) {
  console.log('node bench/startup-page/run.mjs REFERENCE.html [CANDIDATE.html] [--rounds 15]');
  process.exit(2);
}
const documents = [
  { label: 'reference', path: args[0] },
  { label: 'candidate', path: args[1] ?? UI_DOCUMENT },
].map((d) => ({ ...d, bytes: readFileSync(d.path), times: [] }));

const server = createServer((req, res) => {
  const doc = documents[Number(new URL(req.url, 'http://x').pathname.slice(1))];
  if (!doc) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  res.end(doc.bytes);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}`;

// Records the moment the page marks itself ready, as measured by the page's clock.
const READY_WATCH = `
  new MutationObserver((_, observer) => {
    if (document.body?.dataset.ready === 'true') {
      window.__readyAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-ready'], childList: true });`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await launchBrowser();
try {
  for (let round = 0; round < ROUNDS + 1; round++) {
    const order = round % 2 ? [1, 0] : [0, 1];
    for (const index of order) {
      const context = await browser.newContext();
      await context.addInitScript(READY_WATCH);
      const page = await context.newPage();
      await page.goto(`${base}/${index}`);
      await page.waitForFunction(() => window.__readyAt !== undefined, null, { timeout: 60_000 });
      const at = await page.evaluate(() => window.__readyAt);
      if (round > 0) documents[index].times.push(at); // the first round warms the browser
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
for (const d of documents) {
  const brotli = brotliCompressSync(d.bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  console.log(
    `${d.label.padEnd(9)} ${d.path}: ${kb(d.bytes.length)} (Brotli ${kb(brotli)}), ready after ${median(d.times).toFixed(0)} ms` +
      ` (median of ${d.times.length}; min ${Math.min(...d.times).toFixed(0)}, max ${Math.max(...d.times).toFixed(0)})`,
  );
}
const [ref, cand] = documents;
console.log(
  `candidate / reference: size ${(cand.bytes.length / ref.bytes.length).toFixed(2)}x, ready ${(median(cand.times) / median(ref.times)).toFixed(2)}x`,
);
