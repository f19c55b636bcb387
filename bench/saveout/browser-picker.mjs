// Saving a large .vault out of Chromium (a plain browser) through the save
// picker: the Create view seals a file chosen from the disk, then its
// "Download .vault" writes the .vault into the picked file (the tests'
// stand-in picker over the origin private file system of a persistent
// profile, so the file is on disk). Reference in the same rounds: the same
// .vault through the browser download the page used before (the picker taken
// away), timed to its arrival. Prints figures; never fails on time.
//
//   node bench/saveout/browser-picker.mjs [--mib 256] [--rounds 3]
import { loadavg } from 'node:os';
import { writeFile } from 'node:fs/promises';
import { launchPersistent, startServer, tempDir } from '../../tests/support/browser.mjs';
import { fillPasswords, pressCreate, ready } from '../../tests/e2e/create-support.mjs';
import { PICKER_STAND_IN, pickedSize } from '../../tests/e2e/save-picker-support.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const MIB = option('mib', 256);
const ROUNDS = option('rounds', 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(' ');

// Longest gap between 10 ms timer ticks in the page, from now to stop().
const watchTimers = (page) =>
  page.evaluate(() => {
    const watch = { maxGap: 0, last: performance.now() };
    watch.timer = setInterval(() => {
      const now = performance.now();
      watch.maxGap = Math.max(watch.maxGap, now - watch.last);
      watch.last = now;
    }, 10);
    window.__benchWatch = watch;
  });
const stopTimers = (page) =>
  page.evaluate(() => {
    clearInterval(window.__benchWatch.timer);
    return window.__benchWatch.maxGap;
  });

const server = await startServer();
const profile = await tempDir('velmora-bench-picker-');
const context = await launchPersistent(profile.dir);
try {
  await context.addInitScript(PICKER_STAND_IN);
  const page = await context.newPage();
  page.setDefaultTimeout(10 * 60 * 1000);
  await page.goto(`${server.url}/index.html`);
  await ready(page);
  await page.uncheck('#saveToFileManager');
  const input = `${profile.dir}/large.bin`;
  await writeFile(input, new Uint8Array(MIB << 20).fill(0x5a));
  await page.setInputFiles('#fileInput', input);
  await fillPasswords(page, 'bench-secret');
  if ((await pressCreate(page)).look !== 'success') throw new Error('the seal failed');

  const picker = [];
  const download = [];
  let vaultBytes = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const before = await page.evaluate(() => window.__messages.length);
    await watchTimers(page);
    let start = performance.now();
    await page.click('#downloadVaultBtn');
    await page.waitForFunction((n) => window.__messages.length > n, before, { polling: 10 });
    const ms = performance.now() - start;
    picker.push({ ms, gap: await stopTimers(page) });
    const message = await page.evaluate(() => window.__messages.at(-1).text);
    if (!message.startsWith('File salvato')) throw new Error(`picker save: ${message}`);
    vaultBytes = await pickedSize(page, 'large.bin.vault');

    // The page looks for the picker at each save: without it, the download.
    await page.evaluate(() => {
      window.__keptPicker = window.showSaveFilePicker;
      delete window.showSaveFilePicker;
    });
    await watchTimers(page);
    start = performance.now();
    const [arriving] = await Promise.all([page.waitForEvent('download'), page.click('#downloadVaultBtn')]);
    const path = await arriving.path();
    download.push({ ms: performance.now() - start, gap: await stopTimers(page) });
    if (!path) throw new Error(`the reference download did not arrive: ${await arriving.failure()}`);
    await arriving.delete();
    await page.evaluate(() => {
      window.showSaveFilePicker = window.__keptPicker;
    });
  }
  const mib = (vaultBytes / (1 << 20)).toFixed(0);
  const line = (name, runs) =>
    `${name.padEnd(34)} median ${median(runs.map((r) => r.ms)).toFixed(0)} ms (${runs.map((r) => r.ms.toFixed(0)).join(', ')}), longest timer gap ${Math.max(...runs.map((r) => r.gap)).toFixed(0)} ms`;
  console.log(`${mib} MiB .vault of a ${MIB} MiB file, ${ROUNDS} rounds; load average ${load()}`);
  console.log(line('save picker, written in slices', picker));
  console.log(line('reference: browser download', download));
  console.log(
    `ratio picker / download: ${(median(picker.map((r) => r.ms)) / median(download.map((r) => r.ms))).toFixed(2)}`,
  );
} finally {
  await context.close();
  await server.close();
  await profile.remove();
}
