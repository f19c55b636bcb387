// File manager figures: renderFileManager with 100, 1,000 and 10,000 stored
// vaults of 1 KB, 50 of 1 MB and 37 of 20 MB, median of 5, against a bare
// read of what it reads (every record's descriptive members) measured in the
// same page; and an import of 100 small .vault files. For 10,000 x 1 KB and
// 37 x 20 MB also against the version-1 store (whole records in one object
// store; its code taken from git, store-paths.mjs) in the same page: first
// screen, all cards, a search and a sort drawn by each store's render (median
// of 3), the count in the page, and after restarts of the browser or host
// (median of 5) the moment the application shows the count (Chromium: as an observer
// installed before the page's scripts saw it; the host: at the first frame
// the harness finds it, once the page is ready) and the first count each
// store gives. The grid fills the window
// first and adds the rest on the following frames, so two moments are timed:
// the cards covering the window in the grid and painted ("first screen"), and
// every card in the grid and painted ("all cards"). A breakdown of the first
// screen's time (read, DOM build, style, layout, paint) follows. Chromium
// always; the desktop host's WebKitGTK too with --host (needs a display: run
// under `dbus-run-session -- xvfb-run -a`). Figures only: nothing here fails
// on time.
//
//   node bench/filemanager/run.mjs [--runs 5] [--restarts 5] [--host | --host-only] [--only '10000 x 1 KB'] [--without-v1]
import { loadavg } from 'node:os';
import { startServer, launchPersistent, tempDir } from '../../tests/support/browser.mjs';
import {
  SEED,
  RENDER_ONCE,
  IMPORT_ONCE,
  BREAKDOWN_ONCE,
  PATH_ONCE,
  COUNT_ONCE,
  APP_COUNT_SHOWN,
  COUNT_WATCH,
  seededMatches,
} from './page-measure.mjs';
import { bundleStorePaths } from './store-paths.mjs';

const KB = 1024;
const MB = 1024 * KB;
// `bytes`: the sealed file's size. The largest case is 37 .vault files of
// 20 MB each (15 MB sealed, as Base64 text 20 MB): sealed files of 20 MB
// would make 988 MB of Base64, past the 1 GiB WebKit grants an origin once
// the database's own room is counted.
const CASES = [
  { label: '100 x 1 KB', count: 100, bytes: KB },
  { label: '1000 x 1 KB', count: 1000, bytes: KB },
  { label: '50 x 1 MB', count: 50, bytes: MB },
  { label: '10000 x 1 KB', count: 10000, bytes: KB, againstV1: true },
  { label: '37 x 20 MB', count: 37, bytes: 15 * MB, againstV1: true },
];
const SEARCH_TERM = '7';
const V1_RUNS = 3;
const IMPORT_FILES = 100;
const TARGET_MS = { '1000 x 1 KB': 150, '10000 x 1 KB': 300, '37 x 20 MB': 300 };
const PHASES = ['read', 'build', 'style', 'layout', 'paint', 'firstScreen', 'rest'];

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const RUNS = Number(option('runs', 5));
// One case alone (its label), for a quicker look at one size.
const ONLY = option('only', null);
// The current store's draws, counts and restart alone, without the version-1 store's.
const WITHOUT_V1 = process.argv.includes('--without-v1');
// How many restarts the count after a restart is the median of.
const RESTARTS = Number(option('restarts', 5));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${(n ?? NaN).toFixed(1).padStart(8)} ms`;
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(' ');

// `session.run(body)` evaluates a page-side body in the application page;
// `session.restart()` restarts the browser or host on the same profile and
// resolves once the page has started again.
async function measure(engine, session) {
  const run = (body) => session.run(body);
  console.log(`\n${engine}: renderFileManager (median of ${RUNS}; machine load ${load()})`);
  console.log('                     first screen of cards      all cards in the grid');
  console.log('  case            in grid      painted       in grid      painted   read-all only  painted/read');
  const breakdowns = [];
  const againstV1 = [];
  for (const { label, count, bytes, againstV1: withV1 } of CASES.filter((c) => !ONLY || c.label === ONLY)) {
    // WebKit's quota may not hold the records twice (37 x 20 MB in the host):
    // then the version-1 store is left out of this case.
    let v1Seeded = withV1;
    const blobs = engine !== 'Chromium';
    try {
      await run(SEED(count, bytes, { v1: withV1, blobs }));
    } catch (error) {
      if (!withV1 || !/quota|space/i.test(String(error?.message))) throw error;
      v1Seeded = false;
      await run(SEED(count, bytes, { blobs }));
    }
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
      `  ${''.padEnd(12)} first screen: ${firstCards} cards${incomplete ? `; ${incomplete} runs ended with cards missing or extra` : ''}; longest event-loop stall until all painted ${figure('stall').toFixed(0)} ms`,
    );
    const parts = [];
    for (let i = 0; i < RUNS; i += 1) parts.push(await run(BREAKDOWN_ONCE(count)));
    breakdowns.push({ label, parts });
    if (withV1)
      againstV1.push({
        label,
        ...(await compareWithV1(session, count, v1Seeded && !WITHOUT_V1 ? ['current', 'v1'] : ['current'])),
      });
  }
  console.log(`  where the first screen's time goes, each phase forced on its own (median of ${RUNS}):`);
  console.log(
    '  case              read    DOM build        style       layout        paint  first screen   rest to all',
  );
  for (const { label, parts } of breakdowns) {
    const cells = PHASES.map((phase) => ms(median(parts.map((p) => p[phase])))).join(' ');
    console.log(`  ${label.padEnd(12)} ${cells}`);
  }
  printV1Comparison(againstV1);
  const imports = [];
  for (let i = 0; i < RUNS; i += 1) imports.push(await run(IMPORT_ONCE(IMPORT_FILES)));
  console.log(
    `  import of ${IMPORT_FILES} small files: ${ms(median(imports))} (median of ${RUNS}; machine load ${load()})`,
  );
}

const { commit: V1_COMMIT, script: STORE_PATHS } = await bundleStorePaths();
const injectPaths = (session) => session.run(`(0, eval)(${JSON.stringify(STORE_PATHS)});`);

// Both stores' draws, counts in the page, then both counts after a restart.
async function compareWithV1(session, count, paths) {
  await injectPaths(session);
  const matches = seededMatches(count, SEARCH_TERM);
  const draws = {};
  for (const path of paths) {
    for (const [action, shown] of [
      ['render', count],
      ['search', matches],
      ['sort', count],
    ]) {
      const samples = [];
      for (let i = 0; i < V1_RUNS; i += 1) samples.push(await session.run(PATH_ONCE(path, action, shown, SEARCH_TERM)));
      if (samples.some((s) => s.cards !== shown)) throw new Error(`${path} ${action} drew the wrong cards`);
      draws[`${path} ${action}`] = {
        first: median(samples.map((s) => s.firstOnScreen)),
        all: median(samples.map((s) => s.allOnScreen)),
      };
    }
  }
  const inPage = {};
  for (const path of paths) {
    const samples = [];
    for (let i = 0; i < V1_RUNS; i += 1) samples.push(await session.run(COUNT_ONCE(path)));
    if (samples.some((s) => s.n !== count)) throw new Error(`${path} counted ${samples[0].n}`);
    inPage[path] = median(samples.map((s) => s.ms));
  }
  // The count the application shows after each of RESTARTS restarts; the
  // stores' own first counts after the last.
  const shownAfterRestarts = [];
  for (let i = 0; i < RESTARTS; i += 1) {
    await session.restart();
    shownAfterRestarts.push(await session.run(APP_COUNT_SHOWN(count)));
  }
  const appCountShown = {
    shown: median(shownAfterRestarts.map((s) => s.shown)),
    started: median(shownAfterRestarts.map((s) => s.shown - s.started)),
    all: shownAfterRestarts.map((s) => s.shown),
  };
  await injectPaths(session);
  const afterRestart = {};
  for (const path of [...paths].reverse()) afterRestart[path] = (await session.run(COUNT_ONCE(path))).ms;
  return { draws, inPage, appCountShown, afterRestart, matches };
}

function printV1Comparison(rows) {
  if (rows.length === 0) return;
  console.log(`  against the version-1 store (code of ${V1_COMMIT.slice(0, 10)}), same page, median of ${V1_RUNS}:`);
  console.log('  case          what                              current      version 1    v1/current');
  const line = (label, what, current, v1) =>
    console.log(
      `  ${label.padEnd(13)} ${what.padEnd(30)} ${ms(current)} ${ms(v1)} ${(v1 / current).toFixed(1).padStart(9)}x`,
    );
  for (const { label, draws, inPage, appCountShown, afterRestart, matches } of rows) {
    if (!draws['v1 render'])
      console.log(
        `  ${label.padEnd(13)} version 1 not measured (--without-v1, or the quota does not hold the records twice)`,
      );
    for (const action of ['render', 'search', 'sort']) {
      const what = { render: 'entered', search: `search "${SEARCH_TERM}" (${matches})`, sort: 'sorted by name' }[
        action
      ];
      const current = draws[`current ${action}`];
      const v1 = draws[`v1 ${action}`] ?? { first: NaN, all: NaN };
      line(label, `${what}: first screen`, current.first, v1.first);
      line(label, `${what}: all cards`, current.all, v1.all);
    }
    line(label, 'count, in the page', inPage.current, inPage.v1);
    line(label, 'count, first after restart', afterRestart.current, afterRestart.v1);
    console.log(
      `  ${label.padEnd(13)} after a restart the application shows the count ${ms(appCountShown.shown)} after navigation, ${ms(appCountShown.started)} after its scripts ran (median of ${RESTARTS} restarts: ${appCountShown.all.map((n) => n.toFixed(0)).join(' ')} ms)`,
    );
  }
}

async function chromiumRun() {
  const server = await startServer();
  const profile = await tempDir('velmora-bench-fm-');
  let context = null;
  const session = {
    page: null,
    run: (body) => session.page.evaluate(`(async () => { ${body} })()`),
    restart: async () => {
      await context?.close();
      context = await launchPersistent(profile.dir);
      await context.addInitScript(COUNT_WATCH);
      session.page = context.pages()[0] ?? (await context.newPage());
      await session.page.goto(server.url + '/index.html');
      await session.page.waitForSelector('body[data-ready="true"]');
    },
  };
  try {
    await session.restart();
    await measure('Chromium', session);
  } finally {
    await context?.close();
    await server.close();
    await profile.remove();
  }
}

async function hostRun() {
  const { makeUser, startTestHost } = await import('../../tests/host/support/host.mjs');
  const user = await makeUser();
  let host = null;
  const session = {
    run: (body) => host.eval(body),
    restart: async () => {
      await host?.close();
      host = await startTestHost(user);
      await host.eval(
        "return await new Promise((ok) => { const t = () => document.body.dataset.ready === 'true' ? ok(true) : setTimeout(t, 20); t(); })",
      );
    },
  };
  try {
    await session.restart();
    await measure('Desktop host (WebKitGTK)', session);
  } finally {
    await host?.close();
    await user.remove();
  }
}

if (!process.argv.includes('--host-only')) await chromiumRun();
if (process.argv.includes('--host') || process.argv.includes('--host-only')) await hostRun();
