// The page's own large-file figures in Chromium (playwright-core): seal and
// open of a 100 MiB file through the Create and Open views (bulk work in the
// worker), with the longest gap of a 10 ms page timer during each job, with
// and without "save to the File manager"; and the File manager with 10,000
// vaults of 1 KB and 37 of 20 MB: first screen, all cards, a search, a sort,
// and the count after a restart. Prints figures; never fails on time.
//
//   node bench/large/browser.mjs [--mib 100] [--skip-fm]
import { loadavg } from 'node:os';
import { launchPersistent, startServer, tempDir } from '../../tests/support/browser.mjs';
import { SEED, RENDER_ONCE } from '../filemanager/page-measure.mjs';

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const MIB = Number(option('mib', 100));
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

async function timedJob(page, buttonId, lineId) {
  await evalBody(page, WATCH_START);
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
  return {
    seconds,
    maxGap: await evalBody(page, WATCH_STOP),
    line: await page.$eval(`#${lineId}`, (el) => el.textContent),
  };
}

async function sealAndOpen(page, dir, store) {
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
  await page.fill('#password', 'bench-password');
  await page.fill('#confirmPassword', 'bench-password');
  await page.setChecked('#saveToFileManager', store);
  const seal = await timedJob(page, 'createVaultBtn', 'createStatus');
  const download = page.waitForEvent('download', { timeout: JOB_TIMEOUT_MS });
  await page.click('#downloadVaultBtn');
  const vaultPath = `${dir}/bench-${store}.vault`;
  await (await download).saveAs(vaultPath);

  await page.evaluate(() => document.querySelector('.win-nav__item[data-view="open"]').click());
  await page.setInputFiles('#vaultInput', vaultPath);
  await page.fill('#unlockPassword', 'bench-password');
  await page.setChecked('#openSaveToFileManager', store);
  const open = await timedJob(page, 'openVaultBtn', 'openStatus');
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

async function main() {
  const server = await startServer();
  const work = await tempDir('velmora-bench-large-');
  try {
    console.log(`Chromium, the page's own path: ${MIB} MiB (machine load ${load()})`);
    for (const store of [false, true]) {
      const profile = await tempDir('velmora-bench-profile-');
      const context = await launchPersistent(profile.dir);
      try {
        const page = context.pages()[0] ?? (await context.newPage());
        page.setDefaultTimeout(JOB_TIMEOUT_MS);
        await page.goto(`${server.url}/index.html`);
        await page.waitForSelector('body[data-ready="true"]');
        const { seal, open } = await sealAndOpen(page, work.dir, store);
        const what = store ? 'with the store' : 'without store';
        console.log(`  ${what}: seal ${seal.seconds.toFixed(1)} s (longest stall ${ms(seal.maxGap)})`);
        console.log(`  ${what}: open ${open.seconds.toFixed(1)} s (longest stall ${ms(open.maxGap)})`);
        if (/File manager/.test(seal.line) || /File manager/.test(open.line)) {
          console.log(`    note: ${seal.line} | ${open.line}`);
        }
      } finally {
        await context.close();
        await profile.remove();
      }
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
