// File manager figures at 1,000, 10,000 and 100,000 vaults of 1 KB and 37 of
// 20 MB, in Chromium and in the desktop host (WebKitGTK), interleaved case by
// case so both meet the same machine load; medians of --runs (3). For each:
// seeding the store; after a restart, the count shown, the first screen of
// cards and the whole list reachable (entering the view); within the session,
// entering again (from memory), each keystroke of a search as typed, a sort,
// a scroll step of a screen, the jump to the last card (End key, and
// scrolling to the end), the page's longest stall; the peak memory (PSS) of
// the web and network processes from the first restart on; the profile's size on disk
// empty, seeded and after Clear all. The host needs a display: run under
// `dbus-run-session -- xvfb-run -a`. Figures only: nothing here fails on time.
//
//   node bench/filemanager/run.mjs [--runs 3] [--only '100000 x 1 KB'] [--chromium-only | --host-only]
import { loadavg } from 'node:os';
import { execFileSync } from 'node:child_process';
import { readdir, readFile } from 'node:fs/promises';
import { startServer, launchPersistent, tempDir } from '../../tests/support/browser.mjs';
import {
  SEED,
  ENTER_ONCE,
  INTERACT_ONCE,
  CLEAR_ALL,
  COUNT_WATCH,
  APP_COUNT_SHOWN,
  SEARCH_KEYS,
  seededMatches,
} from './page-measure.mjs';

const KB = 1024;
const MB = 1024 * KB;
// 37 .vault files of 20 MB each: 15 MB sealed, as Base64 text 20 MB.
const CASES = [
  { label: '1000 x 1 KB', count: 1000, bytes: KB },
  { label: '10000 x 1 KB', count: 10000, bytes: KB },
  { label: '100000 x 1 KB', count: 100000, bytes: KB },
  { label: '37 x 20 MB', count: 37, bytes: 15 * MB },
];

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const RUNS = Number(option('runs', 3));
const ONLY = option('only', null);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${(n ?? NaN).toFixed(1).padStart(8)} ms`;
const mib = (n) => `${(n / MB).toFixed(1).padStart(7)} MiB`;
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(' ');
const diskBytes = (dir) => Number(execFileSync('du', ['-sb', dir], { encoding: 'utf8' }).split('\t')[0]);

// The processes below `root` (a pid), each with its command line.
async function descendants(root) {
  const all = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    all.push({ pid: Number(name), ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) });
  }
  const pids = [root];
  for (let i = 0; i < pids.length; i += 1) for (const p of all) if (p.ppid === pids[i]) pids.push(p.pid);
  return Promise.all(
    pids.map(async (pid) => ({ pid, cmdline: await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '') })),
  );
}

// Which role a process plays: the page's (web) process or the network
// process (which serves IndexedDB in both engines).
function role(cmdline) {
  if (/WebKitWebProcess/.test(cmdline) || /--type=renderer/.test(cmdline)) return 'web';
  if (/WebKitNetworkProcess/.test(cmdline) || /NetworkService/.test(cmdline)) return 'network';
  return null;
}

const pss = async (pid) =>
  1024 *
  Number((await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '')).match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);

// Samples the peak PSS of the web and network processes below `rootPid()`
// every 200 ms until stop().
function watchMemory(rootPid) {
  const peak = { web: 0, network: 0 };
  const state = { running: true };
  const sampling = (async () => {
    while (state.running) {
      const sums = { web: 0, network: 0 };
      // Between a close and a start (a restart) there is no browser to sample.
      let root;
      try {
        root = rootPid();
      } catch {
        root = null;
      }
      for (const p of root ? await descendants(root) : []) {
        const r = role(p.cmdline);
        if (r) sums[r] += await pss(p.pid);
      }
      peak.web = Math.max(peak.web, sums.web);
      peak.network = Math.max(peak.network, sums.network);
      await new Promise((ok) => setTimeout(ok, 200));
    }
  })();
  return async () => {
    state.running = false;
    await sampling;
    return peak;
  };
}

async function chromiumSession() {
  const server = await startServer();
  const profile = await tempDir('velmora-bench-fm-');
  let context = null;
  const session = {
    name: 'Chromium',
    profileDir: profile.dir,
    page: null,
    run: (body) => session.page.evaluate(`(async () => { ${body} })()`),
    rootPid: () => {
      const out = execFileSync('pgrep', ['-f', '--', `--user-data-dir=${profile.dir}`], { encoding: 'utf8' });
      return Math.min(...out.trim().split('\n').map(Number));
    },
    restart: async () => {
      await context?.close();
      context = await launchPersistent(profile.dir);
      await context.addInitScript(COUNT_WATCH);
      session.page = context.pages()[0] ?? (await context.newPage());
      await session.page.goto(server.url + '/index.html');
      await session.page.waitForSelector('body[data-ready="true"]');
    },
    close: async () => {
      await context?.close();
      await server.close();
      await profile.remove();
    },
  };
  await session.restart();
  return session;
}

async function hostSession() {
  const { makeUser, startTestHost } = await import('../../tests/host/support/host.mjs');
  const user = await makeUser();
  let host = null;
  const session = {
    name: 'Desktop host',
    profileDir: `${user.data}/com.tarnwick.velmora`,
    run: (body) => host.eval(body),
    rootPid: () => host?.proc.child.pid,
    restart: async () => {
      await host?.close();
      host = await startTestHost(user);
      await host.eval(
        "return await new Promise((ok) => { const t = () => document.body.dataset.ready === 'true' ? ok(true) : setTimeout(t, 20); t(); })",
      );
    },
    close: async () => {
      await host?.close();
      await user.remove();
    },
  };
  await session.restart();
  return session;
}

// One case in one engine: seeding, RUNS restarts (count, first screen, list
// whole), RUNS in-session rounds, memory over all of it, sizes on disk.
async function measureCase(session, { count, bytes }) {
  const sizes = { empty: diskBytes(session.profileDir) };
  const seedStart = Date.now();
  await session.run(SEED(count, bytes));
  const seedMs = Date.now() - seedStart;
  // Memory from the first restart on: the seeding page's own records are
  // not the File manager's.
  let stopMemory = null;
  const restarts = [];
  for (let i = 0; i < RUNS; i += 1) {
    await session.restart();
    stopMemory ??= watchMemory(session.rootPid);
    const countShown = await session.run(APP_COUNT_SHOWN(count));
    restarts.push({ countShown, ...(await session.run(ENTER_ONCE(count))) });
  }
  const matches = SEARCH_KEYS.map((key) => seededMatches(count, key));
  const rounds = [];
  for (let i = 0; i < RUNS; i += 1) {
    const entered = await session.run(ENTER_ONCE(count));
    rounds.push({ entered, ...(await session.run(INTERACT_ONCE(count, matches))) });
  }
  sizes.seeded = diskBytes(session.profileDir);
  await session.run(CLEAR_ALL);
  // What the engine removes after a clear may come a moment later.
  await new Promise((ok) => setTimeout(ok, 3000));
  sizes.cleared = diskBytes(session.profileDir);
  const memory = await stopMemory();
  return { seedMs, restarts, rounds, memory, sizes };
}

function print(label, engine, r) {
  const m = (list, key) => median(list.map((x) => (typeof key === 'function' ? key(x) : x[key])));
  console.log(`  ${label} — ${engine} (seeded in ${(r.seedMs / 1000).toFixed(1)} s)`);
  console.log(
    `    after a restart: count shown ${ms(m(r.restarts, 'countShown'))} after navigation; entering the view: first screen ${ms(m(r.restarts, 'firstScreen'))}, every card reachable ${ms(m(r.restarts, 'allReachable'))}, longest stall ${ms(m(r.restarts, 'stall'))}`,
  );
  console.log(
    `    in the session:  entering ${ms(m(r.rounds, (x) => x.entered.firstScreen))} (list whole ${ms(m(r.rounds, (x) => x.entered.allReachable))}); search keystrokes ${SEARCH_KEYS.map((_, i) => ms(m(r.rounds, (x) => x.keys[i]))).join(' /')}`,
  );
  console.log(
    `                     sort ${ms(m(r.rounds, 'sorted'))}; scroll step median ${ms(m(r.rounds, (x) => median(x.steps)))}, longest ${ms(m(r.rounds, (x) => Math.max(...x.steps)))}; End key ${ms(m(r.rounds, 'endKey'))}; scroll to the end ${ms(m(r.rounds, 'toEnd'))}; longest stall ${ms(m(r.rounds, 'stall'))}`,
  );
  console.log(
    `    peak memory: web ${mib(r.memory.web)}, network ${mib(r.memory.network)}; profile on disk: empty ${mib(r.sizes.empty)}, seeded ${mib(r.sizes.seeded)}, after Clear all ${mib(r.sizes.cleared)} (${((r.sizes.cleared - r.sizes.empty) / MB).toFixed(1)} MiB above empty)`,
  );
}

const sessions = [];
if (!process.argv.includes('--host-only')) sessions.push(await chromiumSession());
if (!process.argv.includes('--chromium-only')) sessions.push(await hostSession());
try {
  console.log(`File manager, median of ${RUNS} (machine load ${load()})`);
  for (const c of CASES.filter((x) => !ONLY || x.label === ONLY)) {
    for (const session of sessions) {
      print(c.label, session.name, await measureCase(session, c));
      console.log(`    (machine load ${load()})`);
    }
  }
} finally {
  for (const session of sessions) await session.close();
}
