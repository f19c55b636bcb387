// Create and Open of a large file in the desktop host (the test build of the
// host: same shell, a scripted save dialog), driven through the real views,
// against a reference made in the same run: the node:crypto sealer/opener of
// the engine benchmark plus a plain file write of the same bytes. Prints
// figures; never fails on time.
//
//   dbus-run-session -- xvfb-run -a node bench/saveout/run.mjs [--size 100] [--runs 3]
//   dbus-run-session -- xvfb-run -a node bench/saveout/run.mjs --probe 512,1024,1536
//
// In the host the save dialog comes with Create and with Open, and the host
// seals or opens straight into the chosen file. Each end to end (the views'
// own buttons, timed in the page; the dialog's own time, the user choosing,
// left out) is split by the bridge's calls seen in the page:
//   before     from the click to the save dialog (create: the password and
//              options checked; open: the vault's members read by the host)
//   host job   vault.seal / vault.open: the host reads, derives the key,
//              encrypts or decrypts and writes (flushed) the output
//   commit     open only: vault.commit, the verified file renamed into place
//   other      the rest: the store (when ticked), the views' own work
//              (summary, link, preview, status) and the toast
// Beside it, "Download .vault" after a create: another copy of the sealed
// file, read back by the page and written by the host (fs.write_file).
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, watch } from 'node:fs';
import { mkdir, readFile, rm, stat } from 'node:fs/promises';
import { closeSync, fsyncSync, openSync, writeFileSync, writeSync } from 'node:fs';
import { basename } from 'node:path';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor } from '../../tests/host/support/host.mjs';
import { referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';
import { CHOSEN_NAME, CLICK_ZONE, CREATE_STEP, INSTALL_PROBES, OPEN_STEP, SAVE_STEP } from './page-probes.mjs';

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

// Presses a workflow step whose save dialog the host shows, answers it with
// `target`, and splits the time by the bridge's calls.
async function pressWithDialog(host, step, args, target, jobCommand) {
  const from = host.events.length;
  const pressing = pageCall(host, step, args);
  const dialog = host
    .event((e) => e.event === 'save-dialog' && host.events.indexOf(e) >= from, 'the save dialog', 600_000)
    .then(() => host.request('save-answer', { path: target }));
  // A step refused before its dialog ends without one.
  dialog.catch(() => {});
  const done = await Promise.race([pressing, dialog.then(() => pressing)]);
  const call = (command) => done.calls.find((c) => c.command === command);
  const asked = call('dialog.save');
  const job = call(jobCommand);
  const commit = call('vault.commit');
  if (!done.ok || !asked || !job) return { ...done, failed: done.text };
  const dialogMs = asked.answered - asked.start;
  const parts = {
    before: asked.start - done.start,
    'host job': job.answered - job.start,
    ...(commit ? { commit: commit.answered - commit.start } : {}),
  };
  const total = done.ms - dialogMs;
  return { ...done, total, parts: { ...parts, other: total - Object.values(parts).reduce((x, y) => x + y, 0) } };
}

// One create and one open of a random file of `size` bytes picked from the
// disk, each into a file chosen in the save dialog, checked byte for byte;
// and "Download .vault" after the create.
// Every run picks and writes files of its own names: a file input keeps the
// File it was given for a path, so a path picked again must be a new one.
let runNumber = 0;
let previousFiles = [];
async function oneRun(host, folder, size, { store = false } = {}) {
  // The last run's files stay until now: the views still read them.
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
  const vaultPath = join(folder, `bench-${runNumber}.bin.vault`);
  const created = await pressWithDialog(host, CREATE_STEP, { password: PASSWORD, store }, vaultPath, 'vault.seal');
  if (created.failed) return { failed: `create: ${created.failed}` };
  const vaultBytes = (await stat(vaultPath)).size;
  if (size <= 256 * MB) {
    const vaultText = await readFile(vaultPath, 'utf8');
    if (sha256(referenceOpen(JSON.parse(vaultText), PASSWORD)) !== digest)
      throw new Error('the written vault opens to other bytes');
  }
  const copy = await saveThroughHost(host, folder, 'downloadVaultBtn', `copy-${runNumber}.bin.vault`);
  if ((await fileSha256(copy.target)) !== (await fileSha256(vaultPath)))
    throw new Error('Download .vault saved other bytes than the sealed vault');

  await pick(host, 'dropzoneOpen', 'vaultInput', vaultPath);
  const recovered = join(folder, `recovered-${runNumber}.bin`);
  const opened = await pressWithDialog(host, OPEN_STEP, { password: PASSWORD, store }, recovered, 'vault.open');
  if (opened.failed) return { failed: `open: ${opened.failed}` };
  previousFiles = [source, vaultPath, copy.target, recovered];
  if ((await fileSha256(recovered)) !== digest) throw new Error('the recovered file differs');
  return { created, copy, opened, vaultBytes };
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

function report(runs, refs, size) {
  const r = (pick) => median(refs.map(pick));
  const sealRef = r((x) => x.seal + x.vaultWrite);
  const openRef = r((x) => x.open + x.contentWrite);
  const vaultMb = (runs[0].vaultBytes / MB).toFixed(1);
  const lines = (name, jobs, ref, refText) => {
    const total = median(jobs.map((j) => j.total));
    console.log(`${name}, end to end (dialog time left out): ${ms(total)}`);
    for (const key of Object.keys(jobs[0].parts)) {
      const t = median(jobs.map((j) => j.parts[key]));
      console.log(`  ${key.padEnd(10)} ${ms(t)}  ${pct(t, total)}`);
    }
    console.log(`  reference: ${refText} = ${ms(ref)}`);
    console.log(`  ratio end to end / reference: ${(total / ref).toFixed(2)}`);
  };
  console.log(`\n${size} MB file (.vault ${vaultMb} MB), median of ${runs.length} runs`);
  lines(
    'create (sealed into the chosen file)',
    runs.map((x) => x.created),
    sealRef,
    `node:crypto seal + JSON ${ms(r((x) => x.seal))} + plain write ${ms(r((x) => x.vaultWrite))}` +
      ` (with fsync: ${ms(r((x) => x.vaultSynced))})`,
  );
  lines(
    'open (recovered into the chosen file)',
    runs.map((x) => x.opened),
    openRef,
    `node:crypto parse + open ${ms(r((x) => x.open))} + plain write ${ms(r((x) => x.contentWrite))}` +
      ` (with fsync: ${ms(r((x) => x.contentSynced))})`,
  );
  const copy = (pick) => median(runs.map((x) => pick(x.copy)));
  console.log(
    `Download .vault (another copy, read back and written by the host): ${ms(copy((c) => c.total))}` +
      ` (bytes for the bridge ${ms(copy((c) => c.bytesForBridge))}, transfer ${ms(copy((c) => c.transfer))},` +
      ` write ${ms(copy((c) => c.write))})`,
  );
}

async function startHost(user) {
  const host = await startTestHost(user);
  await waitFor(() => host.eval("return document.body.dataset.ready === 'true'").catch(() => false), 'the page');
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
    for (let i = 0; i < RUNS; i++) {
      const run = await oneRun(host, folder, size);
      if (run.failed) throw new Error(run.failed);
      runs.push(run);
      refs.push(reference(folder, size));
    }
    report(runs, refs, SIZE_MB);
    const stored = await oneRun(host, folder, size, { store: true });
    if (stored.failed) throw new Error(stored.failed);
    console.log(
      `with both "save to the file manager" boxes ticked (one run): create ${ms(stored.created.total)}` +
        ` (without: ${ms(median(runs.map((x) => x.created.total)))}), open ${ms(stored.opened.total)}` +
        ` (without: ${ms(median(runs.map((x) => x.opened.total)))})`,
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
