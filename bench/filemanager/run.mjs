// File manager figures: renderFileManager with 100 and 1,000 stored vaults of
// 1 KB and with 50 vaults of 1 MB, median of 5, against a bare read of all
// records through IndexedDB measured in the same page (what every render must
// pay); and an import of 100 small .vault files. The grid fills the window
// first and adds the rest on the following frames, so two moments are timed:
// the cards covering the window in the grid and painted ("first screen"), and
// every card in the grid and painted ("all cards"). A breakdown of the first
// screen's time (read, DOM build, style, layout, paint) follows. Chromium
// always; the desktop host's WebKitGTK too with --host (needs a display: run
// under `dbus-run-session -- xvfb-run -a`). Figures only: nothing here fails
// on time.
//
//   node bench/filemanager/run.mjs [--runs 5] [--host | --host-only]
import { loadavg } from 'node:os';
import { setupApp } from '../../tests/support/browser.mjs';
import { SEED, RENDER_ONCE, IMPORT_ONCE, BREAKDOWN_ONCE } from './page-measure.mjs';

const KB = 1024;
const MB = 1024 * KB;
const CASES = [
  { label: '100 x 1 KB', count: 100, bytes: KB },
  { label: '1000 x 1 KB', count: 1000, bytes: KB },
  { label: '50 x 1 MB', count: 50, bytes: MB },
];
const IMPORT_FILES = 100;
const TARGET_MS = { '1000 x 1 KB': 150 };
const PHASES = ['read', 'build', 'style', 'layout', 'paint', 'firstScreen', 'rest'];

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const RUNS = Number(option('runs', 5));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(1).padStart(8)} ms`;
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(' ');

// `run(body)` evaluates a page-side body in the application page.
async function measure(engine, run) {
  console.log(`\n${engine}: renderFileManager (median of ${RUNS}; machine load ${load()})`);
  console.log('                     first screen of cards      all cards in the grid');
  console.log('  case            in grid      painted       in grid      painted   read-all only  painted/read');
  const breakdowns = [];
  for (const { label, count, bytes } of CASES) {
    await run(SEED(count, bytes));
    await run(RENDER_ONCE(count)); // warm-up: first connection, first template
    const samples = [];
    for (let i = 0; i < RUNS; i += 1) samples.push(await run(RENDER_ONCE(count)));
    const figure = (key) => median(samples.map((s) => s[key]));
    const target = TARGET_MS[label] ? `  (target ${TARGET_MS[label]} ms)` : '';
    const cells = ['firstIn', 'firstOnScreen', 'allIn', 'allOnScreen', 'readOnly']
      .map((key) => ms(figure(key)))
      .join(' ');
    console.log(
      `  ${label.padEnd(12)} ${cells}  ${(figure('allOnScreen') / figure('readOnly')).toFixed(2).padStart(6)}x${target}`,
    );
    const firstCards = [...new Set(samples.map((s) => s.firstCards))].join('/');
    const incomplete = samples.filter((s) => !s.complete).length;
    console.log(
      `  ${''.padEnd(12)} first screen: ${firstCards} cards${incomplete ? `; ${incomplete} runs ended with cards missing or extra` : ''}`,
    );
    const parts = [];
    for (let i = 0; i < RUNS; i += 1) parts.push(await run(BREAKDOWN_ONCE(count)));
    breakdowns.push({ label, parts });
  }
  console.log(`  where the first screen's time goes, each phase forced on its own (median of ${RUNS}):`);
  console.log(
    '  case              read    DOM build        style       layout        paint  first screen   rest to all',
  );
  for (const { label, parts } of breakdowns) {
    const cells = PHASES.map((phase) => ms(median(parts.map((p) => p[phase])))).join(' ');
    console.log(`  ${label.padEnd(12)} ${cells}`);
  }
  const imports = [];
  for (let i = 0; i < RUNS; i += 1) imports.push(await run(IMPORT_ONCE(IMPORT_FILES)));
  console.log(
    `  import of ${IMPORT_FILES} small files: ${ms(median(imports))} (median of ${RUNS}; machine load ${load()})`,
  );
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
    await host.eval(
      "return await new Promise((ok) => { const t = () => document.body.dataset.ready === 'true' ? ok(true) : setTimeout(t, 20); t(); })",
    );
    await measure('Desktop host (WebKitGTK)', (body) => host.eval(body));
  } finally {
    await host.close();
    await user.remove();
  }
}

if (!process.argv.includes('--host-only')) await chromiumRun();
if (process.argv.includes('--host') || process.argv.includes('--host-only')) await hostRun();
