// Host benchmark: prints figures, never fails on time.
//  1. exec -> page loaded: the host (test build, same shell and start-up)
//     vs a bare WebKitGTK window loading a one-line page; the host serving
//     that same one-line page (its own cost); the bare window loading the UI
//     document from memory through a custom scheme (what the page costs on
//     its own); medians of N interleaved runs.
//  2. page -> host write through the bridge (1, 10, 100 MB) vs the same
//     bytes saved as a browser (blob) download; MB/s and ratio. A download
//     counts as done when its file has its full size, polled every 5 ms;
//     its bytes are then flushed, outside the timing, so that the kernel
//     writing them back does not slow the next bridge write (which flushes
//     its own before it answers).
//  3. idle memory (PSS) of the product host's process tree.
import { spawn } from 'node:child_process';
import { readFile, readdir, stat, mkdir, open } from 'node:fs/promises';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { createInterface } from 'node:readline';
import { makeUser, startTestHost, launch, waitFor, BUILD_DIR, PRODUCT_HOST } from '../../tests/host/support/host.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 5);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (t) => `${t.toFixed(0)} ms`;

async function bareStart(user, page) {
  const t0 = performance.now();
  const child = spawn(
    join(BUILD_DIR, `velmora-bench-bare-window-${process.env.VELMORA_BACKEND || 'gtk3'}`),
    page ? [page] : [],
    {
      env: user.env,
      stdio: ['ignore', 'pipe', 'ignore'],
    },
  );
  const lines = createInterface({ input: child.stdout });
  await new Promise((ok) =>
    lines.on('line', (l) => {
      if (l === 'loaded') ok();
    }),
  );
  const t = performance.now() - t0;
  await new Promise((ok) => child.on('exit', ok));
  return t;
}

async function hostStart(user, binary) {
  const t0 = performance.now();
  const host = await startTestHost(user, { binary });
  const t = performance.now() - t0;
  await host.close();
  return t;
}

async function startup() {
  const user = await makeUser();
  const uiDocument = join(BUILD_DIR, 'ui', 'index.html');
  const oneLineHost = join(BUILD_DIR, 'velmora-bench-host-one-line');
  const kinds = {
    bare: () => bareStart(user),
    bareDocument: () => bareStart(user, uiDocument),
    hostOneLine: () => hostStart(user, oneLineHost),
    host: () => hostStart(user),
  };
  const times = Object.fromEntries(Object.keys(kinds).map((k) => [k, []]));
  for (const start of Object.values(kinds)) await start(); // warm the disk caches
  // Interleaved, so a slow spell of the machine falls on every kind alike.
  for (let i = 0; i < RUNS; i++) for (const [kind, start] of Object.entries(kinds)) times[kind].push(await start());
  await user.remove();
  const m = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
  const row = (label, kind) =>
    console.log(`  ${label.padEnd(40)} median ${ms(m[kind])}  [${times[kind].map(ms).join(', ')}]`);
  console.log(`start-up, exec -> page loaded (${RUNS} runs each)`);
  row('bare WebKitGTK window, one-line page:', 'bare');
  row('velmora host, the same one-line page:', 'hostOneLine');
  row('bare WebKitGTK window, the UI document:', 'bareDocument');
  row('velmora host, the UI document:', 'host');
  console.log(`  ratio host / bare window, same one-line page: ${(m.hostOneLine / m.bare).toFixed(2)} (target <= 1.2)`);
  console.log(`  ratio host with the UI document / bare one-line: ${(m.host / m.bare).toFixed(2)}`);
  console.log(
    `    of which the page itself (bare UI document / bare one-line): ${(m.bareDocument / m.bare).toFixed(2)}; the host's own share (host / bare, UI document): ${(m.host / m.bareDocument).toFixed(2)}`,
  );
  console.log(
    `  machine load after the start-ups (1, 5, 15 min): ${loadavg()
      .map((x) => x.toFixed(2))
      .join(', ')}`,
  );
}

async function fileSize(path) {
  return (await stat(path).catch(() => null))?.size ?? -1;
}

// Resolves when the file at `path` has `size` bytes; finer than waitFor's 50 ms
// steps, which would add up to 50 ms to a download's time.
async function fileReaches(path, size, what, timeout = 300_000) {
  const end = Date.now() + timeout;
  while ((await fileSize(path)) !== size) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 5));
  }
}

async function flush(path) {
  const file = await open(path, 'r');
  try {
    await file.sync();
  } finally {
    await file.close();
  }
}

async function writes() {
  const user = await makeUser();
  const host = await startTestHost(user);
  const folder = join(user.root, 'saved');
  await mkdir(folder);
  const runs = Number(process.env.BENCH_WRITE_RUNS || 5);
  console.log(
    `page -> disk, the same bytes through the bridge write and through a blob download (medians of ${runs} runs)`,
  );
  try {
    for (const mb of [1, 10, 100]) {
      const size = mb * 1024 * 1024;
      await host.eval(
        `window.__bytes = new Uint8Array(${size}); crypto.getRandomValues(window.__bytes.subarray(0, 65536)); return true;`,
      );
      const target = join(folder, `bridge-${mb}.bin`);
      const asked = host.eval(`return await window.__VELMORA__.dialog.save({ defaultPath: 'bridge-${mb}.bin' });`);
      await host.event((e) => e.event === 'save-dialog' && e.defaultPath === `bridge-${mb}.bin`);
      await host.request('save-answer', { path: target });
      await asked;

      const bridge = [];
      const download = [];
      for (let run = 0; run < runs; run++) {
        let t0 = performance.now();
        await host.eval(
          `await window.__VELMORA__.fs.writeFile(${JSON.stringify(target)}, window.__bytes, {}); return true;`,
        );
        bridge.push(performance.now() - t0);
        if ((await fileSize(target)) !== size) throw new Error('bridge write incomplete');

        const name = `download-${mb}-${run}.bin`;
        t0 = performance.now();
        await host.eval(`
          const a = document.createElement('a');
          a.href = window.__downloadUrl = URL.createObjectURL(new Blob([window.__bytes]));
          a.download = ${JSON.stringify(name)};
          a.click();
          return true;`);
        await fileReaches(join(user.downloads, name), size, `the ${mb} MB download`);
        download.push(performance.now() - t0);
        // Outside the timing: let the blob go, as a page does once its
        // download has started, and flush the bytes the download left for the
        // kernel to write back, so the next bridge write does not pay for them.
        await host.eval('URL.revokeObjectURL(window.__downloadUrl); return true;');
        await flush(join(user.downloads, name));
      }
      const b = median(bridge);
      const d = median(download);
      const rate = (t) => `${(mb / (t / 1000)).toFixed(1)} MB/s`;
      console.log(
        `  ${String(mb).padStart(3)} MB: bridge ${ms(b)} (${rate(b)}) [${bridge.map(ms).join(', ')}], download ${ms(d)} (${rate(d)}) [${download.map(ms).join(', ')}], ratio bridge/download ${(b / d).toFixed(2)}${mb === 100 ? ' (target <= 1.5)' : ''}`,
      );
    }
    console.log(
      `  machine load after the writes (1, 5, 15 min): ${loadavg()
        .map((x) => x.toFixed(2))
        .join(', ')}`,
    );
  } finally {
    await host.close();
    await user.remove();
  }
}

async function treePss(rootPid) {
  const pids = [rootPid];
  const all = (await readdir('/proc')).filter((d) => /^\d+$/.test(d));
  const parents = new Map();
  for (const pid of all) {
    const text = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => null);
    if (!text) continue;
    const ppid = Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]);
    parents.set(Number(pid), ppid);
  }
  for (let i = 0; i < pids.length; i++) for (const [pid, ppid] of parents) if (ppid === pids[i]) pids.push(pid);
  let total = 0;
  const parts = [];
  for (const pid of pids) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    const kb = Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    const name = (await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '?')).trim();
    total += kb;
    parts.push(`${name} ${(kb / 1024).toFixed(0)} MiB`);
  }
  return { total, parts };
}

async function memory() {
  const user = await makeUser();
  const app = launch(PRODUCT_HOST, user);
  try {
    await waitFor(async () => {
      const out = await new Promise((ok) => {
        const p = spawn('xdotool', ['search', '--onlyvisible', '--name', '^velmora$']);
        let s = '';
        p.stdout.on('data', (d) => {
          s += d;
        });
        p.on('exit', () => ok(s.trim()));
      });
      return out.length > 0;
    }, 'the window');
    // Idle: sample until two readings a second apart agree within 2 %.
    let last = 0;
    let reading;
    await waitFor(
      async () => {
        await new Promise((ok) => setTimeout(ok, 1000));
        reading = await treePss(app.child.pid);
        const settled = last > 0 && Math.abs(reading.total - last) / last < 0.02;
        last = reading.total;
        return settled;
      },
      'idle memory',
      60_000,
    );
    console.log(
      `idle memory of build/velmora's process tree (PSS): ${(reading.total / 1024).toFixed(0)} MiB  [${reading.parts.join(', ')}]`,
    );
  } finally {
    app.child.kill('SIGTERM');
    await app.exited;
    await user.remove();
  }
}

console.log(
  `machine load (1, 5, 15 min): ${loadavg()
    .map((x) => x.toFixed(2))
    .join(', ')}`,
);
// BENCH_ONLY=startup|writes|memory runs one part.
const only = process.env.BENCH_ONLY;
if (!only || only === 'startup') await startup();
if (!only || only === 'writes') await writes();
if (!only || only === 'memory') await memory();
