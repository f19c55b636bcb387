// File manager figures: renderFileManager with 100 and 1,000 stored vaults of
// 1 KB and with 50 vaults of 1 MB (time until all cards are in the grid and
// until the next frame is on screen, median of 5), against a bare read of all
// records through IndexedDB measured in the same page (what every render must
// pay); and an import of 100 small .vault files. Chromium always; the desktop
// host's WebKitGTK too with --host (needs a display: run under
// `dbus-run-session -- xvfb-run -a`). Figures only: nothing here fails on time.
//
//   node bench/filemanager/run.mjs [--runs 5] [--host]
import { setupApp } from '../../tests/support/browser.mjs';
import { SEED, RENDER_ONCE, IMPORT_ONCE } from './page-measure.mjs';

const KB = 1024;
const MB = 1024 * KB;
const CASES = [
  { label: '100 x 1 KB', count: 100, bytes: KB },
  { label: '1000 x 1 KB', count: 1000, bytes: KB },
  { label: '50 x 1 MB', count: 50, bytes: MB },
];
const IMPORT_FILES = 100;
const TARGET_MS = { '1000 x 1 KB': 150 };

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const RUNS = Number(option('runs', 5));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1).padStart(8)} ms`;

// `run(body)` evaluates a page-side body in the application page.
async function measure(engine, run) {
  console.log(`\n${engine}: renderFileManager (median of ${RUNS})`);
  console.log('  case            cards in     on screen   read-all only   render/read');
  for (const { label, count, bytes } of CASES) {
    await run(SEED(count, bytes));
    await run(RENDER_ONCE(count)); // warm-up: first connection, first template
    const samples = [];
    for (let i = 0; i < RUNS; i += 1) samples.push(await run(RENDER_ONCE(count)));
    const cards = median(samples.map((s) => s.cardsIn));
    const screen = median(samples.map((s) => s.onScreen));
    const read = median(samples.map((s) => s.readOnly));
    const target = TARGET_MS[label] ? `  (target ${TARGET_MS[label]} ms)` : '';
    console.log(`  ${label.padEnd(12)} ${ms(cards)} ${ms(screen)} ${ms(read)}    ${(screen / read).toFixed(2).padStart(6)}x${target}`);
  }
  const imports = [];
  for (let i = 0; i < RUNS; i += 1) imports.push(await run(IMPORT_ONCE(IMPORT_FILES)));
  console.log(`  import of ${IMPORT_FILES} small files: ${ms(median(imports))} (median of ${RUNS})`);
}

async function chromiumRun() {
  const app = await setupApp();
  try {
    const { page } = await app.newPage();
    await page.waitForSelector('body[data-ready="true"]');
    await measure('Chromium', (body) => page.evaluate(`(async () => { ${body} })()`));
  } finally {
    await app.close();
  }
}

async function hostRun() {
  const { makeUser, startTestHost } = await import('../../tests/host/support/host.mjs');
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    await host.eval("return await new Promise((ok) => { const t = () => document.body.dataset.ready === 'true' ? ok(true) : setTimeout(t, 20); t(); })");
    await measure('Desktop host (WebKitGTK)', (body) => host.eval(body));
  } finally {
    await host.close();
    await user.remove();
  }
}

await chromiumRun();
if (process.argv.includes('--host')) await hostRun();
