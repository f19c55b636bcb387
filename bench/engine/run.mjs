// Seal and open of 1, 10 and 100 MB with the vault engine in headless
// Chromium, against a reference sealer/opener of the same format in Node
// (node:crypto + Buffer Base64 + JSON) measured in the same run. Seal ends
// with the .vault content in memory, open starts from its text. Prints the
// median of 5 runs, MB/s, the ratio to the reference and the browser's peak
// memory (proportional set size of all its processes) while sealing and
// opening 100 MB. Figures only: nothing here fails on time.
//
//   node bench/engine/run.mjs [--runs 5] [--sizes 1,10,100] [--bits 256,192] [--find-limit]
//
// --find-limit searches for the largest file that seals and opens in Chromium
// (MiB steps) and prints the error that stops the next step.
import { chromium } from 'playwright-core';
import { randomBytes } from 'node:crypto';
import { readFileSync, readdirSync } from 'node:fs';
import { startEnginePage } from '../../tests/e2e/engine-page.mjs';
import { referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';

const MB = 1024 * 1024;
const PASSWORD = 'benchmark password';

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const RUNS = Number(option('runs', 5));
const SIZES = option('sizes', '1,10,100').split(',').map(Number);
const BITS = option('bits', '256,192').split(',').map(Number);
const FIND_LIMIT = process.argv.includes('--find-limit');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (n, digits = 1) => n.toFixed(digits).padStart(8);

// Memory of all descendants of this Node process (Playwright starts Chromium
// as our child), in bytes: the proportional set size, so that pages shared
// between the browser's processes are counted once.
function browserMemory(rootPid = process.pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // the process ended while we looked
    }
  }
  const tree = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!tree.has(pid) && tree.has(ppid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  tree.delete(rootPid);
  let total = 0;
  for (const pid of tree) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (match) total += Number(match[1]) * 1024;
    } catch {
      // ended
    }
  }
  return total;
}

function sampleMemory() {
  let peak = 0;
  const timer = setInterval(() => { peak = Math.max(peak, browserMemory()); }, 25);
  return { stop: () => { clearInterval(timer); return Math.max(peak, browserMemory()); } };
}

// Runs inside the page. The file is made once per size (the app gets it from
// the picker). Seal = encryptVault + the compact JSON text (the reference
// ends with its JSON text too); open = JSON.parse of that text +
// decryptVault, as the open workflow does. The .vault Blob that the create
// workflow then makes from the document (vaultBlob) is timed on its own.
// Garbage is collected before each timed step.
const PAGE_HELPERS = () => {
  const { crypto: engine, format } = window.velmoraEngine;
  window.benchPrepare = (size) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    window.benchFile = new File([bytes], 'bench.bin', { type: 'application/octet-stream' });
    window.benchText = null;
  };
  window.benchSeal = async (password, keyLength) => {
    window.benchText = null;
    window.gc?.();
    const t0 = performance.now();
    const doc = await engine.encryptVault(window.benchFile, password, { keyLength });
    window.benchText = format.serializeVault(doc);
    const ms = performance.now() - t0;
    const t1 = performance.now();
    const blob = format.vaultBlob(doc);
    return { ms, blobMs: performance.now() - t1, blobSize: blob.size };
  };
  window.benchOpen = async (password) => {
    window.gc?.();
    const t0 = performance.now();
    const { fileBytes } = await engine.decryptVault(JSON.parse(window.benchText), password);
    const ms = performance.now() - t0;
    const original = new Uint8Array(await window.benchFile.arrayBuffer());
    let same = original.length === fileBytes.length;
    for (let i = 0; same && i < original.length; i += 4093) same = original[i] === fileBytes[i];
    return { ms, same: same && original[original.length - 1] === fileBytes[fileBytes.length - 1] };
  };
  window.benchRelease = () => {
    window.benchFile = null;
    window.benchText = null;
    window.gc?.();
  };
};

function nodeSeal(bytes, keyLength) {
  const t0 = performance.now();
  const text = JSON.stringify(referenceSeal(bytes, PASSWORD, { keyLength }));
  return { ms: performance.now() - t0, text };
}

function nodeOpen(text, bytes) {
  const t0 = performance.now();
  const plain = referenceOpen(JSON.parse(text), PASSWORD);
  const ms = performance.now() - t0;
  if (!plain.equals(bytes)) throw new Error('reference open gave other bytes');
  return ms;
}

async function measure(page, size, keyLength) {
  const baseline = browserMemory();
  await page.evaluate((n) => window.benchPrepare(n), size * MB);
  const bytes = randomBytes(size * MB);
  const browserSeal = [];
  const blobTimes = [];
  const browserOpen = [];
  const refSeal = [];
  const refOpen = [];
  let peak = 0;
  for (let run = 0; run < RUNS; run++) {
    const sampler = size >= 100 ? sampleMemory() : null;
    const sealedInBrowser = await page.evaluate(({ p, k }) => window.benchSeal(p, k), { p: PASSWORD, k: keyLength });
    browserSeal.push(sealedInBrowser.ms);
    blobTimes.push(sealedInBrowser.blobMs);
    const opened = await page.evaluate((p) => window.benchOpen(p), PASSWORD);
    if (sampler) peak = Math.max(peak, sampler.stop());
    if (!opened.same) throw new Error(`the browser opened other bytes (${size} MB, ${keyLength} bits)`);
    browserOpen.push(opened.ms);
    const sealed = nodeSeal(bytes, keyLength);
    refSeal.push(sealed.ms);
    refOpen.push(nodeOpen(sealed.text, bytes));
  }
  await page.evaluate(() => window.benchRelease());
  return {
    size, keyLength, baseline, peak, blobMs: median(blobTimes),
    seal: { browser: median(browserSeal), ref: median(refSeal) },
    open: { browser: median(browserOpen), ref: median(refOpen) },
  };
}

function printRow(r) {
  for (const op of ['seal', 'open']) {
    const { browser, ref } = r[op];
    console.log(
      `${String(r.size).padStart(4)} MB ${String(r.keyLength).padStart(4)} ${op}` +
      `  browser ${fmt(browser, 0)} ms ${fmt((r.size * 1000) / browser)} MB/s` +
      `  reference ${fmt(ref, 0)} ms ${fmt((r.size * 1000) / ref)} MB/s` +
      `  ratio ${fmt(browser / ref, 2)}`,
    );
  }
  console.log(`${String(r.size).padStart(4)} MB ${String(r.keyLength).padStart(4)} .vault Blob from the document (vaultBlob): ${r.blobMs.toFixed(0)} ms`);
  if (r.peak) {
    console.log(
      `${String(r.size).padStart(4)} MB ${String(r.keyLength).padStart(4)} peak browser memory` +
      ` ${(r.peak / MB).toFixed(0)} MB, proportional set size of all its processes` +
        ` (idle page before the file was made: ${(r.baseline / MB).toFixed(0)} MB, so +${((r.peak - r.baseline) / MB).toFixed(0)} MB)`,
    );
  }
}

// Largest size in MiB that seals and opens, by bisection between 100 MiB
// (measured above) and 512 MiB; each attempt gets a fresh page, since a
// renderer that runs out of memory crashes. Returns the largest size that
// worked and the error of the smallest that did not.
async function findLimit(browser, url) {
  const attempt = async (mib) => {
    const page = await browser.newPage();
    try {
      await page.goto(url);
      await page.waitForFunction(() => window.velmoraEngine !== undefined);
      await page.evaluate(PAGE_HELPERS);
      return await page.evaluate(async ({ n, p }) => {
        try {
          window.benchPrepare(n);
          await window.benchSeal(p, 256);
          const { same } = await window.benchOpen(p);
          return same ? { ok: true } : { ok: false, error: 'opened other bytes' };
        } catch (err) {
          return { ok: false, error: `${err.name}: ${err.message}` };
        }
      }, { n: mib * MB, p: PASSWORD });
    } catch (err) {
      return { ok: false, error: `the page failed: ${err.message.split('\n')[0]}` };
    } finally {
      await page.close().catch(() => {});
    }
  };
  let low = 100;
  let high = 512;
  const top = await attempt(high);
  if (top.ok) return { largest: high, error: 'none up to 512 MiB' };
  let lastError = top.error;
  console.log(`  ${high} MiB: ${top.error}`);
  while (high - low > 1) {
    const mid = Math.floor((low + high) / 2);
    const result = await attempt(mid);
    console.log(`  ${mid} MiB: ${result.ok ? 'sealed and opened' : result.error}`);
    if (result.ok) low = mid;
    else {
      high = mid;
      lastError = result.error;
    }
  }
  return { largest: low, error: lastError };
}

async function main() {
  const server = await startEnginePage();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--js-flags=--expose-gc'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.velmoraEngine !== undefined);
    await page.evaluate(PAGE_HELPERS);
    console.log(`vault engine in ${browser.version()} vs node:crypto in Node ${process.version}; median of ${RUNS}`);
    console.log(`AES-192 in Chromium: ${await page.evaluate(() => window.velmoraEngine.aes.aes192Backend())}`);
    for (const keyLength of BITS) {
      for (const size of SIZES) printRow(await measure(page, size, keyLength));
    }
    if (FIND_LIMIT) {
      console.log('largest file that seals and opens in Chromium (256 bits):');
      const { largest, error } = await findLimit(browser, server.url);
      console.log(`  largest: ${largest} MiB; the next MiB fails with: ${error}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
