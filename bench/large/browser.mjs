// The page's own large-file figures in Chromium (playwright-core): seal and
// open of a 100 MiB file through the Create and Open views (bulk work in the
// worker), with the longest gap of a 10 ms page timer during each job, with
// and without "save to the File manager"; and the File manager with 10,000
// vaults of 1 KB and 37 of 20 MB: first screen, all cards, a search, a sort,
// and the count after a restart. Prints figures; never fails on time.
// Beside each job's wall-clock time: the CPU seconds of the whole browser
// (every process it runs) and its peak memory, and the same file sealed and
// opened by the Node reference of the format in the same rounds, so a
// machine loaded by other work still gives comparable figures.
//
//   node bench/large/browser.mjs [--mib 100] [--rounds 3] [--skip-fm]
import { loadavg, tmpdir } from 'node:os';
import { spawnSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { closeSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchPersistent, startServer, tempDir } from '../../tests/support/browser.mjs';
import { SEED, RENDER_ONCE } from '../filemanager/page-measure.mjs';
import { memoryBytes, watchTree } from './process-tree.mjs';

if (process.argv.includes('--help')) {
  console.log(`node bench/large/browser.mjs [--mib 100] [--rounds 3] [--skip-fm]
  --mib N      size of the sealed and opened file in MiB (default 100)
  --rounds N   rounds of seal and open, each beside the Node reference (default 3)
  --skip-fm    leave out the File manager figures (10,000 x 1 KB and 37 x 20 MB)
The page's own path in Chromium (a plain browser: the .vault is a browser download);
the desktop app's path is measured by bench/saveout/run.mjs.`);
  process.exit(0);
}

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const MIB = Number(option('mib', 100));
const ROUNDS = Number(option('rounds', 3));
const here = path.dirname(fileURLToPath(import.meta.url));
const PASSWORD = 'bench-password';
const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor((list.length - 1) / 2)];
const ms = (n) => `${n.toFixed(0).padStart(7)} ms`;
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(' ');
const JOB_TIMEOUT_MS = 30 * 60 * 1000;

const WATCH_START = `
  const watch = { maxGap: 0 };
  let last = performance.now();
  watch.timer = setInterval(() => { const now = performance.now(); watch.maxGap = Math.max(watch.maxGap, now - last); last = now; }, 10);
  window.__watch = watch;`;
const WATCH_STOP = `clearInterval(window.__watch.timer); return window.__watch.maxGap;`;
const evalBody = (page, body) => page.evaluate(`(async () => { ${body} })()`);

async function timedJob(page, buttonId, lineId, profileDir) {
  await evalBody(page, WATCH_START);
  const tree = await watchTree(profileDir);
  const start = Date.now();
  await evalBody(
    page,
    `document.getElementById('${lineId}').textContent = ''; document.getElementById('${buttonId}').click();`,
  );
  await page.waitForFunction(
    ({ buttonId, lineId }) =>
      !document.getElementById(buttonId).disabled &&
      /success|successo|correttamente/i.test(document.getElementById(lineId).textContent),
    { buttonId, lineId },
    { timeout: JOB_TIMEOUT_MS, polling: 100 },
  );
  const seconds = (Date.now() - start) / 1000;
  const { peak, cpu } = await tree.stop();
  return {
    seconds,
    cpu,
    peak,
    maxGap: await evalBody(page, WATCH_STOP),
    line: await page.$eval(`#${lineId}`, (el) => el.textContent),
  };
}

async function sealAndOpen(page, dir, store, profileDir) {
  await page.evaluate(() => document.querySelector('.win-nav__item[data-view="create"]').click());
  await page.evaluate((mib) => {
    const bytes = new Uint8Array(mib << 20);
    for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'bench.bin'));
    const input = document.getElementById('fileInput');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, MIB);
  await page.fill('#password', PASSWORD);
  await page.fill('#confirmPassword', PASSWORD);
  await page.setChecked('#saveToFileManager', store);
  const seal = await timedJob(page, 'createVaultBtn', 'createStatus', profileDir);
  const download = page.waitForEvent('download', { timeout: JOB_TIMEOUT_MS });
  await page.click('#downloadVaultBtn');
  const vaultPath = `${dir}/bench-${store}.vault`;
  await (await download).saveAs(vaultPath);

  await page.evaluate(() => document.querySelector('.win-nav__item[data-view="open"]').click());
  await page.setInputFiles('#vaultInput', vaultPath);
  await page.fill('#unlockPassword', PASSWORD);
  await page.setChecked('#openSaveToFileManager', store);
  const open = await timedJob(page, 'openVaultBtn', 'openStatus', profileDir);
  return { seal, open };
}

const SEARCH_ONCE = (query) => `
  const grid = document.getElementById('fmGrid');
  const field = document.getElementById('fmSearch');
  const start = performance.now();
  field.value = ${JSON.stringify(query)};
  field.dispatchEvent(new Event('input', { bubbles: true }));
  for (;;) {
    await new Promise((ok) => requestAnimationFrame(ok));
    if (grid.querySelectorAll('.win-fm-card').length === 1) break;
    if (performance.now() - start > 600000) throw new Error('search never settled');
  }
  const took = performance.now() - start;
  field.value = '';
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return took;`;

const SORT_ONCE = `
  const grid = document.getElementById('fmGrid');
  const select = document.getElementById('fmSort');
  const firstId = () => grid.querySelector('.win-fm-card')?.dataset.id;
  const before = firstId();
  const values = [...select.options].map((o) => o.value);
  const start = performance.now();
  select.value = values.find((v) => v !== select.value);
  select.dispatchEvent(new Event('change', { bubbles: true }));
  for (;;) {
    await new Promise((ok) => requestAnimationFrame(ok));
    if (firstId() !== before) break;
    if (performance.now() - start > 600000) throw new Error('sort never settled');
  }
  return performance.now() - start;`;

async function fileManagerCase(server, label, count, bytes) {
  const profile = await tempDir('velmora-bench-fm-');
  try {
    let context = await launchPersistent(profile.dir);
    let page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(JOB_TIMEOUT_MS);
    await page.goto(`${server.url}/index.html`);
    await page.waitForSelector('body[data-ready="true"]');
    const seedStart = Date.now();
    await evalBody(page, SEED(count, bytes));
    const seeded = (Date.now() - seedStart) / 1000;
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    const render = await evalBody(page, RENDER_ONCE(count));
    const search = await evalBody(page, SEARCH_ONCE(`File ${count - 1}.bin`));
    const sort = await evalBody(page, SORT_ONCE);
    await context.close();

    context = await launchPersistent(profile.dir);
    page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(JOB_TIMEOUT_MS);
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction((n) => document.getElementById('fmCount')?.textContent === String(n), count, {
      polling: 'raf',
    });
    const countAfterRestart = await page.evaluate(() => performance.now());
    await context.close();
    console.log(
      `  ${label.padEnd(14)} first screen ${ms(render.firstOnScreen)}  all cards ${ms(render.allOnScreen)}` +
        `  search ${ms(search)}  sort ${ms(sort)}  count after restart ${ms(countAfterRestart)}` +
        `  (seeded in ${seeded.toFixed(0)} s)`,
    );
  } finally {
    await profile.remove();
  }
}

// The Node reference on a file of the same size: wall-clock and CPU seconds.
function nodeReference(input, dir) {
  const run = (command, from, to) => {
    const stats = path.join(tmpdir(), `velmora-bench-browser-${process.pid}`);
    const argv = ['-f', '%e %U %S %M', '-o', stats, process.execPath, path.join(here, 'node-reference.mjs')];
    const done = spawnSync('/usr/bin/time', [...argv, command, from, to], {
      env: { ...process.env, VAULT_PASSWORD: PASSWORD },
      encoding: 'utf8',
    });
    if (done.status !== 0) throw new Error(`node reference ${command} failed: ${done.stderr}`);
    const [seconds, user, system, kb] = readFileSync(stats, 'utf8').trim().split(/\s+/).slice(-4).map(Number);
    rmSync(stats, { force: true });
    return { seconds, cpu: user + system, peak: kb * 1024 };
  };
  const vault = path.join(dir, 'reference.vault');
  const output = path.join(dir, 'reference.out');
  const seal = run('seal', input, vault);
  const open = run('open', vault, output);
  rmSync(vault, { force: true });
  rmSync(output, { force: true });
  return { seal, open };
}

function writeRandomFile(file, bytes) {
  const fd = openSync(file, 'w');
  const chunk = Buffer.alloc(1 << 20);
  for (let done = 0; done < bytes; done += chunk.length)
    writeSync(fd, randomFillSync(chunk), 0, Math.min(chunk.length, bytes - done));
  closeSync(fd);
}

async function browserRound(server, dir, store) {
  const profile = await tempDir('velmora-bench-profile-');
  const context = await launchPersistent(profile.dir);
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(JOB_TIMEOUT_MS);
    await page.goto(`${server.url}/index.html`);
    await page.waitForSelector('body[data-ready="true"]');
    const idle = await memoryBytes(profile.dir);
    const result = await sealAndOpen(page, dir, store, profile.dir);
    for (const [label, job] of Object.entries(result)) {
      if (!/success|successo|correttamente/i.test(job.line)) throw new Error(`${label}: ${job.line}`);
    }
    return { ...result, idle };
  } finally {
    await context.close();
    await profile.remove();
  }
}

const jobLine = (what, job, idle) =>
  `${what} ${job.seconds.toFixed(1).padStart(6)} s, CPU ${job.cpu.toFixed(1).padStart(5)} s, ` +
  `peak ${mb(job.peak)}${idle === undefined ? '' : ` (${mb(job.peak - idle)} above idle)`}` +
  (job.maxGap === undefined ? '' : `, longest page stall ${ms(job.maxGap)}`);

async function main() {
  const server = await startServer();
  const work = await tempDir('velmora-bench-large-');
  try {
    console.log(`Chromium, the page's own path: ${MIB} MiB, ${ROUNDS} rounds (machine load ${load()})`);
    const input = path.join(work.dir, 'reference.bin');
    writeRandomFile(input, MIB << 20);
    const rounds = [];
    for (let round = 0; round < ROUNDS; round++) {
      const reference = nodeReference(input, work.dir);
      const page = await browserRound(server, work.dir, false);
      rounds.push({ reference, page });
      console.log(`  round ${round + 1} (load ${load()}):`);
      console.log(`    ${jobLine('Node reference seal', reference.seal)}`);
      console.log(`    ${jobLine('page seal          ', page.seal, page.idle)}`);
      console.log(`    ${jobLine('Node reference open', reference.open)}`);
      console.log(`    ${jobLine('page open          ', page.open, page.idle)}`);
    }
    for (const job of ['seal', 'open']) {
      const pick = (who, key) => median(rounds.map((r) => r[who][job][key]));
      console.log(
        `  median ${job}: page ${pick('page', 'seconds').toFixed(1)} s (CPU ${pick('page', 'cpu').toFixed(1)} s),` +
          ` Node reference ${pick('reference', 'seconds').toFixed(1)} s (CPU ${pick('reference', 'cpu').toFixed(1)} s),` +
          ` longest page stall ${pick('page', 'maxGap').toFixed(0)} ms`,
      );
    }
    const stored = await browserRound(server, work.dir, true);
    console.log(`  with "save to the File manager" ticked (load ${load()}):`);
    console.log(`    ${jobLine('page seal', stored.seal, stored.idle)}`);
    console.log(`    ${jobLine('page open', stored.open, stored.idle)}`);
    if (/File manager/.test(stored.seal.line) || /File manager/.test(stored.open.line)) {
      console.log(`    note: ${stored.seal.line} | ${stored.open.line}`);
    }
    if (!process.argv.includes('--skip-fm')) {
      console.log(`\nChromium, File manager (machine load ${load()})`);
      await fileManagerCase(server, '10000 x 1 KB', 10000, 1024);
      await fileManagerCase(server, '37 x 20 MB', 37, 20 * 1024 * 1024);
    }
  } finally {
    await work.remove();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
