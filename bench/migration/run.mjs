// The migration of a version-1 library (whole records, ciphertext inside, in
// one object store) to the store's layout, 37 x 20 MB, 10,000 and 100,000 x
// 1 KB: the time from the application's first start on that library until
// every record has been moved and has its card, against a plain write of the
// same records into a fresh database (the store's layout, up to 8 MB per transaction)
// measured in the same page just before. The version-1 library is written
// in a page of the application's origin, then the application starts on it:
// in Chromium a navigation to the page, in the desktop host a new start of
// the host on the same profile. Times are since the page's navigation
// started (in the host, its start-up is given apart). Chromium always; the
// desktop host's WebKitGTK too with --host (needs a display: run under
// `dbus-run-session -- xvfb-run -a`). Figures only: nothing here fails on time.
//
// Each figure is the median of --runs runs (3 unless told), each run on a
// library written afresh.
//
//   node bench/migration/run.mjs [--runs 3] [--host | --host-only] [--only '10000 x 1 KB']
import { loadavg } from 'node:os';
import { startServer, launchPersistent, tempDir } from '../../tests/support/browser.mjs';
import { FRESH_WRITE, WRITE_VERSION_1, MIGRATED } from './page-steps.mjs';

const KB = 1024;
const MB = 1024 * KB;
// `bytes`: the sealed file's size; 15 MB sealed is 20 MB of Base64 text.
// Sealed files of 20 MB make 988 MB of version-1 records, within 40 MB of
// the 1 GiB WebKit grants the origin.
const CASES = [
  { label: '37 x 20 MB', count: 37, bytes: 15 * MB },
  { label: '37 x 20 MB sealed', count: 37, bytes: 20 * MB },
  { label: '10000 x 1 KB', count: 10000, bytes: KB },
  { label: '100000 x 1 KB', count: 100000, bytes: KB },
];

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const ONLY = option('only', null);
const RUNS = Number(option('runs', 3));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(' ');
const s = (ms) => `${(ms / 1000).toFixed(2).padStart(8)} s`;

// `session.seed(body)` evaluates a page-side body in a page of the origin
// (one where the application is not using the library meanwhile, or may step
// aside); `session.startApp()` starts the application on the profile as it
// is and resolves with the milliseconds the host took to load the page (0 for
// a navigation); `session.inApp(body)` evaluates a body in the application.
async function measure(engine, session) {
  console.log(
    `\n${engine}: migration of a version-1 library against a fresh write of the same records (median of ${RUNS})`,
  );
  console.log(
    '  case                fresh write   migrated: first      half     moved  and cards  all/fresh   load at the end',
  );
  for (const { label, count, bytes } of CASES.filter((c) => !ONLY || c.label === ONLY)) {
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) {
      const { ms: fresh, refused } = await session.seed(FRESH_WRITE(count, bytes));
      if (refused) console.log(`  ${label.padEnd(17)} the fresh write was refused: ${refused}`);
      await session.seed(WRITE_VERSION_1(count, bytes));
      const startUp = await session.startApp();
      const at = await session.inApp(MIGRATED(count));
      if (at.stoppedAt !== undefined) {
        console.log(
          `  ${label.padEnd(17)} the migration stopped after ${at.stoppedAt} records, ${at.records.whole} left whole`,
        );
        continue;
      }
      if (at.records.n !== count || at.records.whole !== 0)
        throw new Error(`${label}: ${at.records.n} records after the migration, ${at.records.whole} still whole`);
      runs.push({ fresh, startUp, ...at, ratio: at.all / fresh });
    }
    if (runs.length === 0) continue;
    const m = (key) => median(runs.map((r) => r[key]));
    console.log(
      `  ${label.padEnd(17)} ${s(m('fresh'))}   ${s(m('first'))} ${s(m('half'))} ${s(m('moved'))} ${s(m('all'))} ${m('ratio').toFixed(1).padStart(9)}x   ${load()}`,
    );
    console.log(
      `  ${''.padEnd(17)} each run, all/fresh: ${runs.map((r) => `${(r.all / 1000).toFixed(1)} s / ${(r.fresh / 1000).toFixed(1)} s`).join(', ')}`,
    );
    if (m('startUp'))
      console.log(`  ${''.padEnd(17)} (the host took ${s(m('startUp'))} from its start to the page loaded)`);
  }
}

async function chromiumRun() {
  const server = await startServer({
    '/blank.html': { type: 'text/html; charset=utf-8', body: '<!DOCTYPE html><title>blank</title>' },
  });
  const profile = await tempDir('velmora-bench-migration-');
  // Each step in a browser of its own on the profile: Chromium refuses Blobs
  // ("Failed to write blobs") once some 500 MB of them are held in one
  // browser, and the Blobs a step made are held until it has gone.
  let context = null;
  let page = null;
  const browse = async (path) => {
    await context?.close();
    context = await launchPersistent(profile.dir);
    page = context.pages()[0] ?? (await context.newPage());
    await page.goto(server.url + path);
  };
  const run = (body) => page.evaluate(`(async () => { ${body} })()`);
  const session = {
    // The blank page runs no application: the library is written before it starts.
    seed: async (body) => {
      await browse('/blank.html');
      return run(body);
    },
    startApp: async () => {
      await browse('/index.html');
      return 0;
    },
    inApp: run,
  };
  try {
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
  let host = await startTestHost(user);
  const session = {
    // The application's page steps aside when its database is replaced.
    seed: (body) => host.eval(body),
    startApp: async () => {
      await host.close();
      const start = performance.now();
      host = await startTestHost(user);
      return performance.now() - start;
    },
    inApp: (body) => host.eval(body),
  };
  try {
    await measure('Desktop host (WebKitGTK)', session);
  } finally {
    await host?.close();
    await user.remove();
  }
}

if (!process.argv.includes('--host-only')) await chromiumRun();
if (process.argv.includes('--host') || process.argv.includes('--host-only')) await hostRun();
