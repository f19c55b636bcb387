// Start-up with a file argument: prints figures, never fails on time.
//  1. cold start, exec -> page ready: `velmora FILE.vault` (ready: the Open
//     view shows the vault chosen) vs a plain start (ready: the Create view
//     is shown);
//  2. second start while an owner process runs, exec -> the owner's new
//     window ready: with the same argument vs a plain second start.
// Each is the median of BENCH_RUNS (default 9) interleaved runs, measured
// on the test host (the product's shell and start-up with a line protocol).
// A variant with an argument that does not reach the page within the
// patience below prints "not available" instead of a figure.
// Run under a display, e.g.:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" node bench/startup-args/run.mjs
import { spawn } from 'node:child_process';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { loadavg } from 'node:os';
import { makeUser, startTestHost, TestHost, TEST_HOST } from '../../tests/host/support/host.mjs';

const RUNS = Math.max(9, Number(process.env.BENCH_RUNS || 9));
const PATIENCE_MS = 15_000;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (t) => `${t.toFixed(0)} ms`;

// Page-side check, polled every frame until it holds or the patience runs out.
const readyProbe = (vaultName) => `
  const ready = () => {
    const view = document.querySelector('.win-view.is-active')?.dataset.view;
    ${
      vaultName
        ? `const line = document.getElementById('openFileName');
    return view === 'open' && line && !line.classList.contains('is-hidden') && line.textContent.includes(${JSON.stringify(vaultName)});`
        : `return view === 'create';`
    }
  };
  const end = performance.now() + ${PATIENCE_MS};
  while (!ready()) {
    if (performance.now() > end) return false;
    await new Promise((ok) => requestAnimationFrame(ok));
  }
  return true;`;

// exec -> page ready in a fresh process that owns the profile.
async function coldStart(user, vault) {
  const t0 = performance.now();
  const host = new TestHost(user, { args: vault ? [vault] : [] });
  try {
    await host.event({ event: 'started' }, 'the host started', PATIENCE_MS * 2);
    await host.loaded(0);
    const ready = await host.eval(readyProbe(vault && basename(vault)), 0);
    return ready ? performance.now() - t0 : null;
  } finally {
    await host.close();
  }
}

// exec of a second process -> the owner's new window ready; the window is closed afterwards.
async function secondStart(owner, user, vault) {
  const before = owner.events.length;
  const t0 = performance.now();
  const child = spawn(TEST_HOST, vault ? [vault] : [], { env: user.env, stdio: ['ignore', 'ignore', 'ignore'] });
  const exited = new Promise((ok) => child.on('exit', ok));
  const opened = await owner.event(
    (e) => owner.events.indexOf(e) >= before && e.event === 'window',
    'the new window',
    PATIENCE_MS,
  );
  await owner.event(
    (e) => owner.events.indexOf(e) >= before && e.event === 'loaded' && e.window === opened.window,
    'its page',
  );
  const ready = await owner.eval(readyProbe(vault && basename(vault)), opened.window);
  const t = performance.now() - t0;
  await exited;
  await owner.request('close', { window: opened.window });
  await owner.event((e) => e.event === 'closed' && e.window === opened.window, 'the window closed');
  return ready ? t : null;
}

async function measure(kinds) {
  const times = Object.fromEntries(Object.keys(kinds).map((k) => [k, []]));
  const available = Object.fromEntries(Object.keys(kinds).map((k) => [k, true]));
  for (const [kind, start] of Object.entries(kinds)) available[kind] = (await start()) !== null; // warm-up
  // Interleaved, so a slow spell of the machine falls on every kind alike.
  for (let i = 0; i < RUNS; i++) {
    for (const [kind, start] of Object.entries(kinds)) {
      if (!available[kind]) continue;
      const t = await start();
      if (t === null) available[kind] = false;
      else times[kind].push(t);
    }
  }
  return Object.fromEntries(
    Object.keys(kinds).map((k) => [k, available[k] ? { median: median(times[k]), runs: times[k] } : null]),
  );
}

function report(title, plainLabel, argLabel, result) {
  console.log(title);
  const row = (label, r) =>
    console.log(
      `  ${label.padEnd(44)} ${r ? `median ${ms(r.median)}  [${r.runs.map(ms).join(', ')}]` : 'not available'}`,
    );
  row(plainLabel, result.plain);
  row(argLabel, result.argument);
  const ratio =
    result.plain && result.argument ? (result.argument.median / result.plain.median).toFixed(2) : 'not available';
  console.log(`  ratio with argument / plain: ${ratio} (target <= 1.1)`);
}

async function main() {
  const user = await makeUser();
  // A real vault from the engine's frozen set: what a user double-clicks.
  const vault = join(user.root, 'relazione.vault');
  const frozen = new URL('../../engine/fixtures/frozen/', import.meta.url);
  const first = (await readdir(frozen)).find((name) => name.endsWith('.vault'));
  await writeFile(vault, await readFile(new URL(first, frozen)));

  const cold = await measure({ plain: () => coldStart(user), argument: () => coldStart(user, vault) });
  report(
    `cold start, exec -> page ready (${RUNS} runs each)`,
    'plain start (Create view):',
    'velmora FILE.vault (Open view, file chosen):',
    cold,
  );

  const owner = await startTestHost(user);
  try {
    const second = await measure({
      plain: () => secondStart(owner, user),
      argument: () => secondStart(owner, user, vault),
    });
    report(
      `second start with an owner running, exec -> new window ready (${RUNS} runs each)`,
      'plain second start:',
      'second start with FILE.vault:',
      second,
    );
  } finally {
    await owner.close();
    await user.remove();
  }
  console.log(
    `  machine load after the runs (1, 5, 15 min): ${loadavg()
      .map((x) => x.toFixed(2))
      .join(', ')}`,
  );
}

await main();
