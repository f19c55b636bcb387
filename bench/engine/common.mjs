// What the engine benchmarks share: the timed steps that run inside the page,
// the Node reference, medians, memory sampling and the printed rows. A driver
// supplies `evaluate(fn, arg)`, which runs `fn(arg)` in its page and returns
// the (JSON) result.
import { randomBytes } from 'node:crypto';
import { readFileSync, readdirSync } from 'node:fs';
import { referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';

export const MB = 1024 * 1024;
export const PASSWORD = 'benchmark password';

export function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (n, digits = 1) => n.toFixed(digits).padStart(8);

// Memory of all descendants of this Node process (the browser or the host
// with its web processes), in bytes: the proportional set size, so that pages
// shared between processes are counted once.
export function browserMemory(rootPid = process.pid) {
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
  const timer = setInterval(() => {
    peak = Math.max(peak, browserMemory());
  }, 25);
  return {
    stop: () => {
      clearInterval(timer);
      return Math.max(peak, browserMemory());
    },
  };
}

// Installed in the page once. The file is made once per size (the app gets it
// from the picker). Seal = encryptVault + the compact JSON text (the reference
// ends with its JSON text too); open = JSON.parse of that text +
// decryptVault, as the open workflow does. The .vault Blob that the create
// workflow then makes from the document (vaultBlob) is timed on its own.
// Garbage is collected before each timed step where the page allows it.
export const PAGE_HELPERS = () => {
  const { crypto: engine, format } = window.velmoraEngine;
  window.benchPrepare = (size) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    window.benchFile = new File([bytes], 'bench.bin', { type: 'application/octet-stream' });
    window.benchText = null;
  };
  window.benchSeal = async ({ password, keyLength }) => {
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
  window.benchOpen = async ({ password }) => {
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
  return true;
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

// Median seal and open times in the page and in the reference, for one size.
export async function measure(evaluate, { size, keyLength, runs, sampleFrom = 100 }) {
  const baseline = browserMemory();
  await evaluate((n) => window.benchPrepare(n), size * MB);
  const bytes = randomBytes(size * MB);
  const times = { seal: [], open: [], blob: [], refSeal: [], refOpen: [] };
  let peak = 0;
  for (let run = 0; run < runs; run++) {
    const sampler = size >= sampleFrom ? sampleMemory() : null;
    const sealed = await evaluate((a) => window.benchSeal(a), { password: PASSWORD, keyLength });
    const opened = await evaluate((a) => window.benchOpen(a), { password: PASSWORD });
    if (sampler) peak = Math.max(peak, sampler.stop());
    if (!opened.same) throw new Error(`the page opened other bytes (${size} MB, ${keyLength} bits)`);
    times.seal.push(sealed.ms);
    times.blob.push(sealed.blobMs);
    times.open.push(opened.ms);
    const reference = nodeSeal(bytes, keyLength);
    times.refSeal.push(reference.ms);
    times.refOpen.push(nodeOpen(reference.text, bytes));
  }
  await evaluate(() => window.benchRelease());
  return {
    size,
    keyLength,
    baseline,
    peak,
    blobMs: median(times.blob),
    seal: { page: median(times.seal), ref: median(times.refSeal) },
    open: { page: median(times.open), ref: median(times.refOpen) },
  };
}

export function printRow(r, pageName) {
  const head = `${String(r.size).padStart(4)} MB ${String(r.keyLength).padStart(4)}`;
  for (const op of ['seal', 'open']) {
    const { page, ref } = r[op];
    console.log(
      `${head} ${op}  ${pageName} ${fmt(page, 0)} ms ${fmt((r.size * 1000) / page)} MB/s` +
        `  reference ${fmt(ref, 0)} ms ${fmt((r.size * 1000) / ref)} MB/s  ratio ${fmt(page / ref, 2)}`,
    );
  }
  console.log(`${head} .vault Blob from the document (vaultBlob): ${r.blobMs.toFixed(0)} ms`);
  if (r.peak) {
    console.log(
      `${head} peak memory of the ${pageName} ${(r.peak / MB).toFixed(0)} MB, proportional set size of all its processes` +
        ` (idle page before the file was made: ${(r.baseline / MB).toFixed(0)} MB, so +${((r.peak - r.baseline) / MB).toFixed(0)} MB)`,
    );
  }
}

// Vaults sealed in the page open with node:crypto and the reverse, at every
// key length; returns a one-line summary, throws on a mismatch.
export async function checkInterop(evaluate) {
  const bytes = randomBytes(4099);
  for (const keyLength of [128, 192, 256]) {
    const doc = await evaluate(
      async ({ data, keyLength, password }) => {
        const { crypto: engine, base64 } = window.velmoraEngine;
        return engine.encryptVault(new File([base64.base64ToBytes(data)], 'x.bin'), password, { keyLength });
      },
      { data: bytes.toString('base64'), keyLength, password: PASSWORD },
    );
    if (!referenceOpen(doc, PASSWORD).equals(bytes)) throw new Error(`node:crypto opened other bytes at ${keyLength}`);
    const opened = await evaluate(
      async ({ doc, password }) => {
        const { crypto: engine, base64 } = window.velmoraEngine;
        return base64.bytesToBase64((await engine.decryptVault(doc, password)).fileBytes);
      },
      { doc: referenceSeal(bytes, PASSWORD, { keyLength }), password: PASSWORD },
    );
    if (opened !== bytes.toString('base64')) throw new Error(`the page opened other bytes at ${keyLength}`);
  }
  return 'vaults sealed here open with node:crypto and the reverse at 128, 192 and 256 bits';
}
