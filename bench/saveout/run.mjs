// Create + Download .vault and Open + Download content of a large file in the
// desktop host (the test build of the host: same shell, a scripted save
// dialog), driven through the real views, against a reference made in the
// same run: the node:crypto sealer/opener of the engine benchmark plus a
// plain file write of the same bytes. Prints figures; never fails on time.
//
//   dbus-run-session -- xvfb-run -a node bench/saveout/run.mjs [--size 100] [--runs 3]
//   dbus-run-session -- xvfb-run -a node bench/saveout/run.mjs --probe 512,1024,1536
//
// Each end-to-end (the views' own buttons, timed in the page) is split into:
//   seal / open     the engine's part (reading the file, PBKDF2, AES-GCM,
//                   Base64; open adds reading and parsing the .vault text),
//                   the same calls timed again on the same file in the page
//   serialise       create: the document as the UTF-8 bytes of its JSON, the
//                   same call timed again; both: the step from the dialog's
//                   answer to the bridge call
//   transfer        page -> host: from the bridge call to the moment the host
//                   creates its temporary file beside the target (inotify)
//   write           the host's write: temporary file written, flushed to disk
//                   (fsync), renamed over the target
//   other           the rest: the views' own work (summary, link, preview,
//                   status), the answer back to the page and its toast, and
//                   the difference between the separately timed calls and the
//                   workflow (timings on a shared machine vary)
// The save dialog's own time (the user choosing) is left out.
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, watch } from 'node:fs';
import { mkdir, readFile, rm, stat } from 'node:fs/promises';
import { closeSync, fsyncSync, openSync, writeFileSync, writeSync } from 'node:fs';
import { basename } from 'node:path';
import { join } from 'node:path';
import { build } from 'esbuild';
import { makeUser, startTestHost, waitFor, ROOT } from '../../tests/host/support/host.mjs';
import { referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';
import {
  CHOSEN_NAME,
  CLICK_ZONE,
  CREATE_STEP,
  STEP_SPLIT,
  INSTALL_PROBES,
  OPEN_STEP,
  SAVE_STEP,
} from './page-probes.mjs';

const MB = 1024 * 1024;
const PASSWORD = 'benchmark password';
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const SIZE_MB = Number(option('size', 100));
const RUNS = Number(option('runs', 3));
const PROBE = option('probe', null);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const now = () => performance.timeOrigin + performance.now();
const sha256 = (data) => createHash('sha256').update(data).digest('hex');
// The file's SHA-256, read in pieces: a .vault of several hundred MB is more
// text than one Node string may hold.
function fileSha256(path) {
  return new Promise((resolve, reject) => {
    const hash = createHash('sha256');
    createReadStream(path)
      .on('data', (chunk) => hash.update(chunk))
      .on('end', () => resolve(hash.digest('hex')))
      .on('error', reject);
  });
}

function pageCall(host, fn, arg) {
  return host.eval(`return await (${fn})(${JSON.stringify(arg)});`);
}

// Clicks a save button in the page, answers the scripted dialog with a path
// in `folder`, and times the host's temporary file and the rename from
// outside through inotify.
async function saveThroughHost(host, folder, buttonId, fileName) {
  const target = join(folder, fileName);
  await rm(target, { force: true });
  const seen = { tmp: null, renamed: null };
  const watcher = watch(folder, (event, name) => {
    if (!name) return;
    if (seen.tmp === null && name.startsWith(`.${fileName}.`) && name.endsWith('.tmp')) seen.tmp = now();
    if (name === fileName && seen.tmp !== null && seen.renamed === null) seen.renamed = now();
  });
  try {
    const from = host.events.length;
    const saving = pageCall(host, SAVE_STEP, buttonId);
    await host.event((e) => e.event === 'save-dialog' && host.events.indexOf(e) >= from, 'the save dialog', 600_000);
    await host.request('save-answer', { path: target });
    const page = await saving;
    await waitFor(() => seen.renamed !== null, 'the rename', 600_000);
    await host.request('dismiss-message-boxes');
    const dialog = page.calls.find((c) => c.command === 'dialog.save');
    const write = page.calls.find((c) => c.command === 'fs.write_file');
    if (!write || !page.toast.startsWith('File salvato in: '))
      throw new Error(`the save did not go through the host: ${page.toast}`);
    if (page.sent !== (await fileSha256(target)))
      throw new Error(`${fileName}: the file on disk is not what the page sent`);
    return {
      target,
      dialog: dialog.answered - dialog.start,
      beforeDialog: dialog.start - page.start,
      bytesForBridge: write.start - dialog.answered,
      transfer: seen.tmp - write.start,
      write: seen.renamed - seen.tmp,
      report: page.end - seen.renamed,
      total: page.end - page.start - (dialog.answered - dialog.start),
    };
  } finally {
    watcher.close();
  }
}

function plainWrite(path, data) {
  const t0 = now();
  writeFileSync(path, data);
  return now() - t0;
}

function syncedWrite(path, data) {
  const t0 = now();
  const fd = openSync(path, 'w');
  writeSync(fd, data);
  fsyncSync(fd);
  closeSync(fd);
  return now() - t0;
}

// Picks `path` in a drop zone's file chooser, as the user does.
async function pick(host, zoneId, inputId, path) {
  const from = host.events.length;
  await pageCall(host, CLICK_ZONE, zoneId);
  await host.event((e) => e.event === 'file-chooser' && host.events.indexOf(e) >= from, 'the file chooser');
  await host.request('file-chooser-answer', { paths: [path] });
  await waitFor(
    async () => (await pageCall(host, CHOSEN_NAME, inputId)) === basename(path),
    `${basename(path)} chosen`,
  );
}

// One create + download and open + download of a random file of `size`
// bytes picked from the disk, checked byte for byte.
// Every run picks and writes files of its own names: a file input keeps the
// File it was given for a path, so a path picked again must be a new one.
let runNumber = 0;
let previousFiles = [];
async function oneRun(host, folder, size, { store = false } = {}) {
  // The last run's files stay until now: the views (and the split) still read them.
  await Promise.all(previousFiles.map((path) => rm(path, { force: true })));
  runNumber += 1;
  const source = join(folder, `bench-${runNumber}.bin`);
  let digest;
  {
    const bytes = randomBytes(size);
    digest = sha256(bytes);
    writeFileSync(source, bytes);
  }
  await pick(host, 'dropzone', 'fileInput', source);
  const created = await pageCall(host, CREATE_STEP, { password: PASSWORD, store });
  if (!created.ok) return { failed: `create: ${created.text}` };
  const vaultSave = await saveThroughHost(host, folder, 'downloadVaultBtn', `bench-${runNumber}.bin.vault`);
  const vaultBytes = (await stat(vaultSave.target)).size;
  if (size <= 256 * MB) {
    const vaultText = await readFile(vaultSave.target, 'utf8');
    if (sha256(referenceOpen(JSON.parse(vaultText), PASSWORD)) !== digest)
      throw new Error('the written vault opens to other bytes');
  }
  await pick(host, 'dropzoneOpen', 'vaultInput', vaultSave.target);
  const opened = await pageCall(host, OPEN_STEP, { password: PASSWORD, store });
  if (!opened.ok) return { failed: `open: ${opened.text}` };
  const contentSave = await saveThroughHost(host, folder, 'downloadOpenBtn', `recovered-${runNumber}.bin`);
  previousFiles = [source, vaultSave.target, contentSave.target];
  if ((await fileSha256(contentSave.target)) !== digest) throw new Error('the recovered file differs');
  return { created, vaultSave, opened, contentSave, vaultBytes };
}

function reference(folder, size) {
  const bytes = randomBytes(size);
  let t0 = now();
  const text = JSON.stringify(referenceSeal(bytes, PASSWORD));
  const seal = now() - t0;
  const vaultWrite = plainWrite(join(folder, 'reference.vault'), text);
  const vaultSynced = syncedWrite(join(folder, 'reference-synced.vault'), text);
  t0 = now();
  const plain = referenceOpen(JSON.parse(text), PASSWORD);
  const open = now() - t0;
  const contentWrite = plainWrite(join(folder, 'reference.bin'), plain);
  const contentSynced = syncedWrite(join(folder, 'reference-synced.bin'), plain);
  return { seal, vaultWrite, vaultSynced, open, contentWrite, contentSynced };
}

const ms = (t) => `${t.toFixed(0).padStart(6)} ms`;
const pct = (part, whole) => `${((100 * part) / whole).toFixed(0).padStart(3)} %`;

function report(runs, refs, steps, size) {
  const m = (pick) => median(runs.map(pick));
  const r = (pick) => median(refs.map(pick));
  // Per run, then the median of each part.
  const createParts = runs.map((x, i) => {
    const total = x.created.ms + x.vaultSave.total;
    const parts = {
      seal: steps[i].seal,
      serialise: steps[i].vaultBytes + x.vaultSave.beforeDialog + x.vaultSave.bytesForBridge,
      transfer: x.vaultSave.transfer,
      write: x.vaultSave.write,
    };
    return { total, ...parts, other: total - Object.values(parts).reduce((a, b) => a + b, 0) };
  });
  const openParts = runs.map((x, i) => {
    const total = x.opened.ms + x.contentSave.total;
    const parts = {
      open: steps[i].parse + steps[i].open,
      serialise: x.contentSave.beforeDialog + x.contentSave.bytesForBridge,
      transfer: x.contentSave.transfer,
      write: x.contentSave.write,
    };
    return { total, ...parts, other: total - Object.values(parts).reduce((a, b) => a + b, 0) };
  });
  const sealRef = r((x) => x.seal + x.vaultWrite);
  const openRef = r((x) => x.open + x.contentWrite);
  const vaultMb = (runs[0].vaultBytes / MB).toFixed(1);
  const lines = (name, parts, ref, refText) => {
    const total = median(parts.map((p) => p.total));
    console.log(`${name}, end to end (dialog time left out): ${ms(total)}`);
    for (const key of Object.keys(parts[0]).filter((k) => k !== 'total')) {
      const t = median(parts.map((p) => p[key]));
      console.log(`  ${key.padEnd(10)} ${ms(t)}  ${pct(t, total)}`);
    }
    console.log(`  reference: ${refText} = ${ms(ref)}`);
    console.log(`  ratio end to end / reference: ${(total / ref).toFixed(2)} (target <= 2.5)`);
  };
  console.log(`\n${size} MB file (.vault ${vaultMb} MB), median of ${runs.length} runs`);
  lines(
    'create + Download .vault',
    createParts,
    sealRef,
    `node:crypto seal + JSON ${ms(r((x) => x.seal))} + plain write ${ms(r((x) => x.vaultWrite))}` +
      ` (with fsync: ${ms(r((x) => x.vaultSynced))})`,
  );
  lines(
    'open + Download content',
    openParts,
    openRef,
    `node:crypto parse + open ${ms(r((x) => x.open))} + plain write ${ms(r((x) => x.contentWrite))}` +
      ` (with fsync: ${ms(r((x) => x.contentSynced))})`,
  );
  const s = (pick) => median(steps.map(pick));
  console.log(
    `the open split: read + parse ${ms(s((x) => x.parse))}, decryptVault ${ms(s((x) => x.open))};` +
      ` the create workflow ${ms(m((x) => x.created.ms))}, the open workflow ${ms(m((x) => x.opened.ms))}`,
  );
}

// The calls the workflows make, bundled for timing them one by one in the page.
async function stepBundle() {
  const result = await build({
    stdin: {
      contents: `import { encryptVault, decryptVault } from './engine/crypto.js';
        import { serializeVaultBytes } from './engine/vault-format.js';
        window.velmoraSaveoutSteps = { encryptVault, decryptVault, serializeVaultBytes };`,
      resolveDir: ROOT,
      sourcefile: 'saveout-steps.js',
    },
    bundle: true,
    format: 'iife',
    target: ['safari17'],
    write: false,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

async function startHost(user) {
  const host = await startTestHost(user);
  await waitFor(() => host.eval("return document.body.dataset.ready === 'true'").catch(() => false), 'the page');
  await host.eval(`${await stepBundle()}\nreturn true;`);
  await pageCall(host, INSTALL_PROBES);
  return host;
}

async function benchmark(user, folder) {
  const host = await startHost(user);
  try {
    const size = SIZE_MB * MB;
    console.log(`warm-up run: ${(await oneRun(host, folder, 1 * MB)).failed ?? 'ok'}`);
    const runs = [];
    const refs = [];
    const steps = [];
    for (let i = 0; i < RUNS; i++) {
      const run = await oneRun(host, folder, size);
      if (run.failed) throw new Error(run.failed);
      runs.push(run);
      steps.push(await pageCall(host, STEP_SPLIT, { password: PASSWORD }));
      refs.push(reference(folder, size));
    }
    report(runs, refs, steps, SIZE_MB);
    const stored = await oneRun(host, folder, size, { store: true });
    if (stored.failed) throw new Error(stored.failed);
    console.log(
      `with both "save to the file manager" boxes ticked (one run): create ${ms(stored.created.ms)}` +
        ` (without: ${ms(median(runs.map((x) => x.created.ms)))}), open ${ms(stored.opened.ms)}` +
        ` (without: ${ms(median(runs.map((x) => x.opened.ms)))})`,
    );
  } finally {
    await host.close();
  }
}

// MemAvailable of the machine, in MB.
async function availableMb() {
  const info = await readFile('/proc/meminfo', 'utf8');
  return Number(/^MemAvailable:\s+(\d+) kB/m.exec(info)[1]) / 1024;
}

// Sizes in MB, one full run each, until one fails: what the user saw then.
// The machine is shared: a run that would leave it less than MIN_FREE_MB of
// memory is stopped (the host is ended) and reported as such.
const MIN_FREE_MB = Number(option('min-free', 3072));
async function probe(user, folder) {
  for (const sizeMb of PROBE.split(',').map(Number)) {
    const host = await startHost(user);
    const t0 = now();
    let lowest = await availableMb();
    const guard = setInterval(async () => {
      lowest = Math.min(lowest, await availableMb());
      if (lowest < MIN_FREE_MB) host.kill();
    }, 200);
    try {
      // A host that ends (killed by the guard, or crashed) answers nothing more.
      const ended = host.exited.then(({ code, signal }) => {
        throw new Error(`the host ended (code ${code}, signal ${signal})`);
      });
      const run = await Promise.race([oneRun(host, folder, sizeMb * MB), ended]);
      const verdict = run.failed ?? `ok in ${((now() - t0) / 1000).toFixed(1)} s`;
      const toasts = await host.eval(
        "return [...document.querySelectorAll('#toastRoot .win-toast')].map((t) => t.textContent)",
      );
      console.log(
        `${String(sizeMb).padStart(5)} MB: ${verdict}${run.failed ? `; toasts: ${JSON.stringify(toasts)}` : ''}`,
      );
      if (run.failed) break;
    } catch (error) {
      const why =
        lowest < MIN_FREE_MB
          ? `stopped by the benchmark: the machine had less than ${MIN_FREE_MB} MB free`
          : error.message;
      console.log(`${String(sizeMb).padStart(5)} MB: ${why}\n${host.stderr().split('\n').slice(-5).join('\n')}`);
      break;
    } finally {
      clearInterval(guard);
      console.log(`        lowest free memory of the machine during the run: ${lowest.toFixed(0)} MB`);
      host.kill();
      await host.exited;
      await rm(folder, { recursive: true, force: true });
      await mkdir(folder);
    }
  }
}

async function main() {
  process.env.GTK_A11Y ??= 'none';
  process.env.GTK_USE_PORTAL ??= '0';
  process.env.NO_AT_BRIDGE ??= '1';
  const user = await makeUser();
  const folder = join(user.root, 'saved');
  await mkdir(folder);
  try {
    if (PROBE) await probe(user, folder);
    else await benchmark(user, folder);
  } finally {
    await user.remove();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
