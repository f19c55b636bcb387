// Large files in the desktop app as a user meets them: in the real host
// (WebKitGTK, build/velmora-test-host with its scripted file chooser and save
// dialog), a random file is chosen in Create, sealed into the .vault chosen in
// the save dialog, then that .vault is chosen in Open and opened into the
// file chosen there. Interleaved in each round with the native tool, velmora-cli, the Node
// reference of the format and `age -p` on the same file. For each host job:
// the time from the click to the status line, the peak memory of the whole
// process tree (host, web process, network process) above the idle window,
// its CPU seconds, and the longest gap of a 10 ms timer in the page. Then one
// round with "save to the File manager" ticked in both views. Prints figures;
// never fails on time (it fails only when a job fails or the opened file
// differs).
//
//   node bench/large/host.mjs [--sizes 100,1024,4096] [--runs 5,3,3] [--only host,cli,native,node,age] [--no-store] [--store-runs 1] [--trace] [--trace-ms 40]
//   node bench/large/host.mjs --library [--sizes 100,1024,4096] [--runs 3]
//
// --library compares, interleaved in each round: a seal with "save to the
// File manager" unticked and then the Open view opening that .vault file,
// against a seal ticked (the host copies the .vault into the library) and
// then the File manager opening the kept vault from its library file, and
// against `age -p`. Each kept vault is deleted from the File manager after
// its round, so the disk holds one copy at a time.
//
// Needs a display; without one it runs itself in a private X session
// (tests/host/support/private-session.sh). The Node reference holds the
// whole file in memory and is left out past the largest buffer Node makes.
import { spawnSync } from 'node:child_process';
import { constants } from 'node:buffer';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CONTENDERS, MIB, availableContenders, median, option, randomFile } from './contenders.mjs';
import { memoryBytes } from './process-tree.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

if (process.argv.includes('--help')) {
  console.log(
    'node bench/large/host.mjs [--sizes 100,1024,4096] [--runs 5,3,3] [--only host,cli,native,node,age] [--no-store] [--store-runs 1] [--trace] [--trace-ms 40]\n' +
      'node bench/large/host.mjs --library [--sizes 100,1024,4096] [--runs 3]',
  );
  process.exit(0);
}

if (!process.env.DISPLAY) {
  const session = path.join(root, 'tests/host/support/private-session.sh');
  const run = spawnSync(session, ['-screen 0 1280x800x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  process.exit(run.status ?? 1);
}

const { TEST_HOST } = await import('../../tests/host/support/host.mjs');
const { AppWindow } = await import('./app-window.mjs');

const SIZES = option('sizes', '100,1024,4096').split(',').map(Number);
const RUNS = option('runs', '5,3,3').split(',').map(Number);
const ONLY = option('only', 'host,native,node,age').split(',');
// --trace prints every gap of the page's timer over 40 ms with what ran in
// the page meanwhile (page-trace.mjs); --trace-ms sets that bound.
const TRACE = process.argv.includes('--trace');
const TRACE_MS = Number(option('trace-ms', '40'));
const STORE_RUNS = Number(option('store-runs', '1'));
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(' ');
const mb = (bytes) => `${(bytes / MIB).toFixed(0)} MB`;

const same = (a, b) => spawnSync('cmp', ['-s', a, b]).status === 0;

const IDLE_WATCH_MS = 3000;

async function hostRound(window, input, dir, store, check) {
  const result = await window.sealAndOpen(input, dir, store);
  result.idleGap = await window.idleGap(IDLE_WATCH_MS);
  if (check && !same(input, result.output)) throw new Error('the host opened a different file');
  rmSync(result.vault, { force: true });
  rmSync(result.output, { force: true });
  return result;
}

function contenderRound(name, input, dir, check) {
  const vault = path.join(dir, `${name}.vault`);
  const output = path.join(dir, `${name}.out`);
  const seal = CONTENDERS[name].seal(input, vault);
  const open = CONTENDERS[name].open(vault, output);
  if (check && !same(input, output)) throw new Error(`${name}: the opened file differs`);
  rmSync(vault, { force: true });
  rmSync(output, { force: true });
  return { seal, open };
}

const flushed = (job) => job.seconds + job.flush;
const LABELS = { host: 'desktop app', ...Object.fromEntries(Object.entries(CONTENDERS).map(([k, v]) => [k, v.label])) };

function report(mib, runs, results, idle) {
  console.log(`\n${mib} MiB, median of ${runs} (load now ${load()}); seconds include the flush to disk`);
  for (const [name, r] of Object.entries(results)) {
    const row = (jobs) => {
      const base = `${median(jobs.map(flushed)).toFixed(2).padStart(7)} s`;
      if (name !== 'host') return `${base}, peak ${Math.max(...jobs.map((j) => j.mb)).toFixed(0)} MB`;
      return (
        `${base}, CPU ${median(jobs.map((j) => j.cpu)).toFixed(1)} s, peak ${mb(Math.max(...jobs.map((j) => j.peak)) - idle)} above idle,` +
        ` longest stall ${Math.max(...jobs.map((j) => j.maxGap)).toFixed(0)} ms` +
        ` (by round: ${jobs.map((j) => j.maxGap.toFixed(0)).join(', ')})`
      );
    };
    console.log(`  ${LABELS[name].padEnd(15)} seal ${row(r.seal)}`);
    console.log(`  ${''.padEnd(15)} open ${row(r.open)}`);
    if (r.idle.length > 0)
      console.log(
        `  ${''.padEnd(15)} the same timer in the idle page, ${IDLE_WATCH_MS / 1000} s after each round: longest gap` +
          ` ${r.idle.map((gap) => gap.toFixed(0)).join(', ')} ms`,
      );
  }
  for (const [one, other] of [
    ['host', 'age'],
    ['host', 'node'],
    ['host', 'native'],
    ['cli', 'age'],
    ['cli', 'host'],
    ['cli', 'native'],
  ]) {
    if (!results[one] || !results[other]) continue;
    const ratio = (job) => median(results[one][job].map(flushed)) / median(results[other][job].map(flushed));
    console.log(
      `  ${LABELS[one]} / ${LABELS[other]}: seal ${ratio('seal').toFixed(2)}x, open ${ratio('open').toFixed(2)}x`,
    );
  }
}

// The library comparison (--library): unticked seal + open of the file,
// ticked seal + open from the library, age; medians of `runs`, as ratios.
async function libraryComparison(dir) {
  const runs = Number(option('runs', '3').split(',')[0]);
  const names = ['plain', 'kept', ...availableContenders(['age'])];
  for (const mib of SIZES) {
    const input = path.join(dir, `random-${mib}MiB.bin`);
    randomFile(input, mib * MIB);
    const results = Object.fromEntries(names.map((n) => [n, { seal: [], open: [] }]));
    const window = await AppWindow.start();
    try {
      for (let run = 0; run < runs; run++) {
        for (const name of names.map((_, i) => names[(i + run) % names.length])) {
          const vault = path.join(dir, `${name}.vault`);
          const output = path.join(dir, `${name}.out`);
          let round;
          if (name === 'plain') {
            round = await window.sealAndOpen(input, dir, false);
            rmSync(round.vault, { force: true });
            rmSync(round.output, { force: true });
          } else if (name === 'kept') {
            const { seal, id } = await window.sealKept(input, vault);
            // The library holds its own copy: the user's .vault goes first.
            rmSync(vault, { force: true });
            const open = await window.openKept(id, output);
            if (run === 0 && !same(input, output)) throw new Error('the library opened a different file');
            rmSync(output, { force: true });
            await window.deleteKept(id);
            round = { seal, open };
          } else {
            round = contenderRound(name, input, dir, run === 0);
          }
          results[name].seal.push(round.seal);
          results[name].open.push(round.open);
        }
      }
    } finally {
      await window.close();
    }
    rmSync(input, { force: true });
    const at = (name, job) => median(results[name][job].map(flushed));
    console.log(`\n${mib} MiB, median of ${runs} (load now ${load()}); seconds include the flush to disk`);
    console.log(
      `  seal unticked ${at('plain', 'seal').toFixed(2)} s, ticked ${at('kept', 'seal').toFixed(2)} s: ticked / unticked ${(at('kept', 'seal') / at('plain', 'seal')).toFixed(2)}x`,
    );
    console.log(
      `  open of the .vault file ${at('plain', 'open').toFixed(2)} s, from the library ${at('kept', 'open').toFixed(2)} s: library / file ${(at('kept', 'open') / at('plain', 'open')).toFixed(2)}x`,
    );
    if (results.age) {
      console.log(`  age -p seal ${at('age', 'seal').toFixed(2)} s, open ${at('age', 'open').toFixed(2)} s`);
      console.log(
        `  ticked seal / age ${(at('kept', 'seal') / at('age', 'seal')).toFixed(2)}x, open from the library / age ${(at('kept', 'open') / at('age', 'open')).toFixed(2)}x`,
      );
    }
  }
}

async function main() {
  if (!existsSync(TEST_HOST)) throw new Error(`build first (${TEST_HOST} is missing): scripts/build`);
  if (process.argv.includes('--library')) {
    const dir = mkdtempSync(path.join(tmpdir(), 'velmora-bench-library-'));
    try {
      await libraryComparison(dir);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    return;
  }
  const names = ['host', ...availableContenders(ONLY.filter((n) => n !== 'host'))].filter((n) => ONLY.includes(n));
  const dir = mkdtempSync(path.join(tmpdir(), 'velmora-bench-host-large-'));
  console.log(`files in ${dir}; ${names.map((n) => LABELS[n]).join(', ')} (load ${load()})`);
  try {
    for (const [index, mib] of SIZES.entries()) {
      const runs = RUNS[Math.min(index, RUNS.length - 1)] ?? 3;
      const input = path.join(dir, `random-${mib}MiB.bin`);
      randomFile(input, mib * MIB);
      const here = names.filter((n) => n !== 'node' || mib * MIB * 2 < constants.MAX_LENGTH);
      const results = Object.fromEntries(here.map((n) => [n, { seal: [], open: [], idle: [] }]));
      const window = here.includes('host') ? await AppWindow.start({ traceMs: TRACE_MS, printTrace: TRACE }) : null;
      const idle = window ? await memoryBytes(window.tree) : 0;
      try {
        for (let run = 0; run < runs; run++) {
          const order = here.map((_, i) => here[(i + run) % here.length]);
          for (const name of order) {
            const round =
              name === 'host'
                ? await hostRound(window, input, dir, false, run === 0)
                : contenderRound(name, input, dir, run === 0);
            results[name].seal.push(round.seal);
            results[name].open.push(round.open);
            if (round.idleGap !== undefined) results[name].idle.push(round.idleGap);
          }
        }
      } finally {
        await window?.close();
      }
      report(mib, runs, results, idle);
      if (window && !process.argv.includes('--no-store')) {
        const stored = await AppWindow.start({ traceMs: TRACE_MS, printTrace: TRACE });
        try {
          const storedIdle = await memoryBytes(stored.tree);
          for (let run = 0; run < STORE_RUNS; run++) {
            const round = await hostRound(stored, input, dir, true, false).catch((error) => ({ error }));
            if (round.error) {
              console.log(`  with "save to the File manager" ticked: failed: ${round.error.message}`);
              break;
            }
            for (const job of ['seal', 'open']) {
              const j = round[job];
              console.log(
                `  with "save to the File manager" ticked, ${job}: ${flushed(j).toFixed(2)} s, CPU ${j.cpu.toFixed(1)} s,` +
                  ` peak ${mb(j.peak - storedIdle)} above idle, longest stall ${j.maxGap.toFixed(0)} ms — "${j.line}"`,
              );
            }
            console.log(`  idle page after it: longest gap ${round.idleGap.toFixed(0)} ms (load ${load()})`);
          }
        } finally {
          await stored.close();
        }
      }
      rmSync(input, { force: true });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
