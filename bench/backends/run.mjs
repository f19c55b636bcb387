// The two GTK backends side by side, in one run: prints figures, never fails
// on time (only when a job fails or an opened file differs).
//  1. start-up, from exec to the page's time origin (navigation start), to
//     the page's own mark as it sets body[data-ready] and to its first
//     contentful paint (the page's paint timing), for each backend's test
//     host and for a bare window of the same toolkit serving the same UI
//     document from memory (no host, no bridge, no profile);
//  2. idle memory, PSS, USS and RSS of the UI process, the web process and
//     the network process: each backend's product program (build/velmora
//     and build/velmora-<other>) once its page is painted and its memory
//     has settled, against the bare window of the same toolkit, kept open.
//     PSS shares a library's pages among every process on the machine that
//     maps it, so it moves with what else runs; USS (private pages) does not;
//  3. a 1 GiB file sealed and opened through the page (Create and Open of
//     each backend's test host, dialogs scripted), with velmora-cli on the
//     same file as the machine's reference.
// Every part interleaves the contenders, rotating their order each round,
// after one round that is not counted (caches, each window's first job);
// figures are medians. Ratios: GTK 3 / GTK 4 and app / bare window.
//
//   node bench/backends/run.mjs [--runs 5] [--memory-runs 3] [--mib 1024] [--seal-runs 3] [--only startup,memory,seal]
//
// Needs a display; without one it runs itself in a private X session
// (tests/host/support/private-session.sh).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { readdir, readFile, readlink } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const USAGE =
  'node bench/backends/run.mjs [--runs 5] [--memory-runs 3] [--mib 1024] [--seal-runs 3] [--only startup,memory,seal]';

if (process.argv.includes('--help')) {
  console.log(USAGE);
  process.exit(0);
}
if (!process.env.DISPLAY) {
  const session = path.join(root, 'tests/host/support/private-session.sh');
  const run = spawnSync(session, ['-screen 0 1280x800x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { GTK_A11Y: 'none', NO_AT_BRIDGE: '1', ...process.env },
  });
  process.exit(run.status ?? 1);
}

const { makeUser, launch, TestHost, waitFor, BUILD_DIR } = await import('../../tests/host/support/host.mjs');
const { windowOfProcess, waitForPaintedPage } = await import('../../tests/host/support/desktop.mjs');
const { AppWindow } = await import('../large/app-window.mjs');
const { CONTENDERS, MIB, option, randomFile } = await import('../large/contenders.mjs');

const RUNS = Number(option('runs', '5'));
const MEMORY_RUNS = Number(option('memory-runs', '3'));
const SEAL_RUNS = Number(option('seal-runs', '3'));
const SEAL_MIB = Number(option('mib', '1024'));
const ONLY = option('only', 'startup,memory,seal').split(',');
const TOOLKITS = ['gtk3', 'gtk4'];
const TOOLKIT_NAMES = { gtk3: 'GTK 3', gtk4: 'GTK 4' };

// build/velmora and build/velmora-test-host are the chosen backend's; the
// other backend's programs carry its name.
const chosen = existsSync(path.join(BUILD_DIR, 'velmora-test-host-gtk3')) ? 'gtk4' : 'gtk3';
const programs = (toolkit) => ({
  testHost: path.join(BUILD_DIR, toolkit === chosen ? 'velmora-test-host' : `velmora-test-host-${toolkit}`),
  product: path.join(BUILD_DIR, toolkit === chosen ? 'velmora' : `velmora-${toolkit}`),
  bare: path.join(BUILD_DIR, `velmora-bench-bare-window-${toolkit}`),
});
const UI_DOCUMENT = path.join(BUILD_DIR, 'ui', 'index.html');

const median = (xs) => {
  const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  if (s.length === 0) return null;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const load = () =>
  loadavg()
    .map((n) => n.toFixed(1))
    .join(', ');
const now = () => performance.timeOrigin + performance.now();
const rotate = (list, by) => list.map((_, i) => list[(i + by) % list.length]);

// Run in the page once it has loaded (the body of an async function): the
// page's own times, in ms since its time origin, of the mark the UI document
// sets with body[data-ready] (a page without it: its load event) and of its
// first contentful paint (waited for up to 3 s).
const READY_PROBE = `
  const paint = () =>
    performance.getEntriesByName('first-contentful-paint')[0] ?? performance.getEntriesByType('paint')[0];
  const end = performance.now() + 3000;
  while (!paint() && performance.now() < end) await new Promise((ok) => requestAnimationFrame(ok));
  const ready = performance.getEntriesByName('velmora-ready')[0]?.startTime ??
    performance.getEntriesByType('navigation')[0]?.loadEventStart ?? null;
  return JSON.stringify({ origin: performance.timeOrigin, ready, paint: paint()?.startTime ?? null });`;
const probeFile = path.join(mkdtempSync(path.join(tmpdir(), 'velmora-bench-backends-')), 'probe.js');
writeFileSync(probeFile, READY_PROBE);
process.on('exit', () => rmSync(path.dirname(probeFile), { recursive: true, force: true }));

// Whether each backend's host draws on the CPU here (GL only a software
// rasterizer, as under Xvfb): the bare windows then draw as it does.
const onCpu = {};
async function renderModes() {
  for (const toolkit of TOOLKITS) {
    const user = await makeUser();
    const host = new TestHost(user, { binary: programs(toolkit).testHost });
    try {
      await host.event({ event: 'started' });
      const [window] = await host.request('windows');
      onCpu[toolkit] = window.acceleration === 'never';
    } finally {
      await host.close();
      await user.remove();
    }
  }
}

// The probe's answer as times since `execAt`.
function sinceExec(execAt, answer) {
  const page = JSON.parse(answer);
  const at = (t) => (t === null ? null : page.origin + t - execAt);
  return { navigation: at(0), ready: at(page.ready), paint: at(page.paint) };
}

// A bare window of `toolkit` with the UI document; resolves with the probe's
// answer and the child (still running with `stay`).
async function bareWindow(toolkit, user, { stay = false } = {}) {
  const args = ['--probe', probeFile, ...(stay ? ['--stay'] : []), ...(onCpu[toolkit] ? ['--cpu'] : []), UI_DOCUMENT];
  const execAt = now();
  const child = spawn(programs(toolkit).bare, args, { env: user.env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((ok) => child.on('exit', ok));
  const answer = await new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('probe ')) ok(line.slice('probe '.length));
    });
    exited.then(() => fail(new Error(`the bare ${toolkit} window ended without an answer`)));
  });
  if (answer === 'null') throw new Error(`the bare ${toolkit} window's probe failed`);
  return { times: sinceExec(execAt, answer), child, exited };
}

async function appStart(toolkit, user) {
  const execAt = now();
  const host = new TestHost(user, { binary: programs(toolkit).testHost });
  try {
    await host.event({ event: 'started' });
    await host.loaded(0);
    const windows = await host.request('windows');
    if (windows[0].toolkit !== toolkit) throw new Error(`${programs(toolkit).testHost} is ${windows[0].toolkit}`);
    return sinceExec(execAt, await host.eval(READY_PROBE));
  } finally {
    await host.close();
  }
}

async function startup() {
  const users = Object.fromEntries(await Promise.all(TOOLKITS.map(async (t) => [t, await makeUser()])));
  const kinds = TOOLKITS.flatMap((t) => [
    { key: `app-${t}`, run: () => appStart(t, users[t]) },
    { key: `bare-${t}`, run: async () => (await bareWindow(t, users[t])).times },
  ]);
  const times = Object.fromEntries(kinds.map((k) => [k.key, []]));
  try {
    for (const kind of kinds) await kind.run(); // warm the disk caches and the profiles
    for (let i = 0; i < RUNS; i++) for (const kind of rotate(kinds, i)) times[kind.key].push(await kind.run());
  } finally {
    for (const user of Object.values(users)) await user.remove();
  }
  const pick = (key, what) => times[key].map((t) => t[what]);
  const result = {};
  for (const what of ['navigation', 'ready', 'paint'])
    for (const key of Object.keys(times)) result[`${key}-${what}`] = median(pick(key, what));
  result.raw = (key, what) =>
    pick(key, what)
      .map((t) => (t === null ? '–' : t.toFixed(0)))
      .join(', ');
  return result;
}

// The processes of `pid`'s tree with their PSS and RSS in KiB, by role.
async function treeMemory(rootPid) {
  const parents = new Map();
  for (const name of (await readdir('/proc')).filter((d) => /^\d+$/.test(d))) {
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (stat) parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const pids = [rootPid];
  for (let i = 0; i < pids.length; i++) for (const [pid, ppid] of parents) if (ppid === pids[i]) pids.push(pid);
  const sizes = () => ({ pss: 0, rss: 0, uss: 0 });
  const roles = { ui: sizes(), web: sizes(), network: sizes(), other: sizes() };
  for (const pid of pids) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    const program = path.basename(await readlink(`/proc/${pid}/exe`).catch(() => ''));
    const role =
      pid === rootPid
        ? 'ui'
        : program === 'WebKitWebProcess'
          ? 'web'
          : program === 'WebKitNetworkProcess'
            ? 'network'
            : 'other';
    const kib = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    roles[role].pss += kib('Pss');
    roles[role].rss += kib('Rss');
    roles[role].uss += kib('Private_Clean') + kib('Private_Dirty');
  }
  Object.defineProperty(roles, 'pids', { value: pids });
  const total = sizes();
  for (const r of Object.values(roles)) for (const size of Object.keys(r)) total[size] += r[size];
  roles.total = total;
  return roles;
}

// Samples the tree every second until two readings agree within 2 % (at most 30 s).
async function settled(pid) {
  let last = null;
  let reading = null;
  await waitFor(
    async () => {
      await new Promise((ok) => setTimeout(ok, 1000));
      reading = await treeMemory(pid);
      const done = last !== null && Math.abs(reading.total.pss - last) / last < 0.02;
      last = reading.total.pss;
      return done;
    },
    'idle memory to settle',
    30_000,
  ).catch(() => {});
  return reading;
}

// Ends `child` and waits for the rest of its tree (the web and network
// processes end when it has gone), so its profile can be removed under none.
async function endTree(child, exited) {
  const { pids } = await treeMemory(child.pid);
  child.kill('SIGTERM');
  await exited;
  const alive = (pid) => existsSync(`/proc/${pid}`);
  await waitFor(() => !pids.some(alive), 'the processes to end', 10_000).catch(() => {});
}

async function idleProduct(toolkit) {
  const user = await makeUser();
  const app = launch(programs(toolkit).product, user);
  try {
    const window = await windowOfProcess(app.child.pid);
    await waitForPaintedPage(window, `bench-backends-${toolkit}`);
    return await settled(app.child.pid);
  } finally {
    await endTree(app.child, app.exited);
    await user.remove();
  }
}

async function idleBare(toolkit) {
  const user = await makeUser();
  const bare = await bareWindow(toolkit, user, { stay: true });
  try {
    return await settled(bare.child.pid);
  } finally {
    await endTree(bare.child, bare.exited);
    await user.remove();
  }
}

async function memory() {
  const kinds = TOOLKITS.flatMap((t) => [
    { key: `app-${t}`, run: () => idleProduct(t) },
    { key: `bare-${t}`, run: () => idleBare(t) },
  ]);
  const readings = Object.fromEntries(kinds.map((k) => [k.key, []]));
  for (let i = 0; i < MEMORY_RUNS; i++) for (const kind of rotate(kinds, i)) readings[kind.key].push(await kind.run());
  const result = {};
  for (const [key, list] of Object.entries(readings))
    for (const role of ['ui', 'web', 'network', 'total'])
      for (const size of ['pss', 'uss', 'rss'])
        result[`${key}-${role}-${size}`] = median(list.map((r) => r[role][size]));
  return result;
}

const same = (a, b) => spawnSync('cmp', ['-s', a, b]).status === 0;

async function sealAndOpen() {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmora-bench-backends-large-'));
  const input = path.join(dir, `random-${SEAL_MIB}MiB.bin`);
  randomFile(input, SEAL_MIB * MIB);
  const windows = {};
  const jobs = Object.fromEntries(['app-gtk3', 'app-gtk4', 'cli'].map((k) => [k, { seal: [], open: [] }]));
  try {
    for (const t of TOOLKITS) windows[t] = await AppWindow.start({ binary: programs(t).testHost });
    const kinds = [...TOOLKITS.map((t) => `app-${t}`), 'cli'];
    // Round -1 warms the caches and each window's first job; it is not counted.
    for (let run = -1; run < SEAL_RUNS; run++) {
      for (const key of rotate(kinds, Math.max(run, 0))) {
        let round;
        if (key === 'cli') {
          const vault = path.join(dir, 'cli.vault');
          const output = path.join(dir, 'cli.out');
          round = { seal: CONTENDERS.cli.seal(input, vault), open: CONTENDERS.cli.open(vault, output), vault, output };
        } else {
          round = await windows[key.slice('app-'.length)].sealAndOpen(input, dir, false);
        }
        if (run === -1 && !same(input, round.output)) throw new Error(`${key} opened a different file`);
        rmSync(round.vault, { force: true });
        rmSync(round.output, { force: true });
        if (run >= 0) for (const job of ['seal', 'open']) jobs[key][job].push(round[job]);
      }
    }
  } finally {
    for (const w of Object.values(windows)) await w.close();
    rmSync(dir, { recursive: true, force: true });
  }
  const result = {};
  for (const [key, byJob] of Object.entries(jobs))
    for (const [job, list] of Object.entries(byJob)) {
      result[`${key}-${job}`] = median(list.map((j) => j.seconds + j.flush));
      result[`${key}-${job}-cpu`] = median(list.map((j) => j.cpu ?? null));
      result[`${key}-${job}-user`] = median(list.map((j) => j.user ?? null));
      result[`${key}-${job}-raw`] = list.map((j) => `${j.seconds.toFixed(2)}+${j.flush.toFixed(2)}`).join(', ');
    }
  return result;
}

// ---- The table
const ratio = (a, b) => (a === null || b === null || b === 0 ? '–' : `${(a / b).toFixed(2)}×`);
const row = (cells) => console.log(`| ${cells.join(' | ')} |`);
function table(title, lines) {
  console.log(`\n${title}\n`);
  row(['', ...TOOLKITS.map((t) => TOOLKIT_NAMES[t]), 'GTK 3 ÷ GTK 4']);
  row(['---', '---:', '---:', '---:']);
  for (const [label, values, format] of lines) row([label, ...values.map(format), ratio(values[0], values[1])]);
}
const msText = (v) => (v === null ? '–' : `${v.toFixed(0)} ms`);
const mibText = (kib) => (kib === null ? '–' : `${(kib / 1024).toFixed(0)} MiB`);
const secText = (v) => (v === null ? '–' : `${v.toFixed(2)} s`);
const ratioText = (v) => (v === null ? '–' : `${v.toFixed(2)}×`);
const per = (f) => TOOLKITS.map(f);
const divide = (a, b) => (a === null || b === null ? null : a / b);

await renderModes();
console.log(
  `both backends, ${chosen} is build/velmora's; drawn on the CPU: ${TOOLKITS.map((t) => `${t} ${onCpu[t] ? 'yes' : 'no'}`).join(', ')}; machine load (1, 5, 15 min): ${load()}`,
);
if (ONLY.includes('startup')) {
  const s = await startup();
  table(`Start-up, exec → page (median of ${RUNS} interleaved runs; load now ${load()})`, [
    ['app: navigation start', per((t) => s[`app-${t}-navigation`]), msText],
    ['bare window: navigation start', per((t) => s[`bare-${t}-navigation`]), msText],
    ['app: page ready', per((t) => s[`app-${t}-ready`]), msText],
    ['bare window: page ready', per((t) => s[`bare-${t}-ready`]), msText],
    ['app ÷ bare: page ready', per((t) => divide(s[`app-${t}-ready`], s[`bare-${t}-ready`])), ratioText],
    ['app: first paint', per((t) => s[`app-${t}-paint`]), msText],
    ['bare window: first paint', per((t) => s[`bare-${t}-paint`]), msText],
    ['app ÷ bare: first paint', per((t) => divide(s[`app-${t}-paint`], s[`bare-${t}-paint`])), ratioText],
  ]);
  for (const t of TOOLKITS)
    for (const kind of ['app', 'bare'])
      console.log(
        `  ${t} ${kind}: ready [${s.raw(`${kind}-${t}`, 'ready')}] ms, paint [${s.raw(`${kind}-${t}`, 'paint')}] ms`,
      );
}
if (ONLY.includes('memory')) {
  const m = await memory();
  const lines = [];
  for (const size of ['pss', 'uss', 'rss'])
    for (const [role, name] of [
      ['ui', 'UI process'],
      ['web', 'web process'],
      ['network', 'network process'],
      ['total', 'all'],
    ]) {
      lines.push([`app: ${name}, ${size.toUpperCase()}`, per((t) => m[`app-${t}-${role}-${size}`]), mibText]);
      lines.push([`bare window: ${name}, ${size.toUpperCase()}`, per((t) => m[`bare-${t}-${role}-${size}`]), mibText]);
    }
  for (const size of ['pss', 'uss', 'rss'])
    lines.push([
      `app ÷ bare: all, ${size.toUpperCase()}`,
      per((t) => divide(m[`app-${t}-total-${size}`], m[`bare-${t}-total-${size}`])),
      ratioText,
    ]);
  table(`Idle memory, page painted and settled (median of ${MEMORY_RUNS}; load now ${load()})`, lines);
}
if (ONLY.includes('seal')) {
  const j = await sealAndOpen();
  const lines = [];
  for (const job of ['seal', 'open']) {
    lines.push([`app: ${job} (click → status line, with the flush)`, per((t) => j[`app-${t}-${job}`]), secText]);
    lines.push([`app: ${job}, CPU seconds of the process tree`, per((t) => j[`app-${t}-${job}-cpu`]), secText]);
    lines.push([`app: ${job}, of which user time`, per((t) => j[`app-${t}-${job}-user`]), secText]);
    lines.push([`app ÷ velmora-cli: ${job}`, per((t) => divide(j[`app-${t}-${job}`], j[`cli-${job}`])), ratioText]);
  }
  table(`${SEAL_MIB} MiB through the page (median of ${SEAL_RUNS} interleaved rounds; load now ${load()})`, lines);
  for (const key of ['app-gtk3', 'app-gtk4', 'cli'])
    console.log(`  ${key}, job + flush: seal [${j[`${key}-seal-raw`]}] s, open [${j[`${key}-open-raw`]}] s`);
}
