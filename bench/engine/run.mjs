// Seal and open of 1, 10 and 100 MB with the vault engine in headless
// Chromium, against a reference sealer/opener of the same format in Node
// (node:crypto + Buffer Base64 + JSON) measured in the same run. Prints the
// median of 5 runs, MB/s, the ratio to the reference and the browser's peak
// memory while sealing and opening 100 MB. Figures only: nothing here fails
// on time.
//
//   node bench/engine/run.mjs [--runs 5] [--sizes 1,10,100] [--bits 256,192] [--find-limit]
//
// --find-limit searches for the largest file that seals and opens in Chromium
// (MiB steps) and prints the error that stops the next step.
// bench/engine/run-webkit.mjs measures the same in WebKitGTK.
import { chromium } from 'playwright-core';
import { startEnginePage } from '../../tests/e2e/engine-page.mjs';
import { checkInterop, measure, MB, option, PAGE_HELPERS, PASSWORD, printRow } from './common.mjs';

const RUNS = Number(option('runs', 5));
const SIZES = option('sizes', '1,10,100').split(',').map(Number);
const BITS = option('bits', '256,192').split(',').map(Number);
const FIND_LIMIT = process.argv.includes('--find-limit');

async function openEnginePage(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.velmoraEngine !== undefined);
  await page.evaluate(PAGE_HELPERS);
  return page;
}

// Largest size in MiB that seals and opens, by bisection between 100 MiB
// (measured above) and 512 MiB; each attempt gets a fresh page, since a
// renderer that runs out of memory crashes. Returns the largest size that
// worked and the error of the smallest that did not.
async function findLimit(browser, url) {
  const attempt = async (mib) => {
    let page;
    try {
      page = await openEnginePage(browser, url);
      return await page.evaluate(
        async ({ n, password }) => {
          try {
            window.benchPrepare(n);
            await window.benchSeal({ password, keyLength: 256 });
            const { same } = await window.benchOpen({ password });
            return same ? { ok: true } : { ok: false, error: 'opened other bytes' };
          } catch (err) {
            return { ok: false, error: `${err.name}: ${err.message}` };
          }
        },
        { n: mib * MB, password: PASSWORD },
      );
    } catch (err) {
      return { ok: false, error: `the page failed: ${err.message.split('\n')[0]}` };
    } finally {
      await page?.close().catch(() => {});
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
    const page = await openEnginePage(browser, server.url);
    const evaluate = (fn, arg) => page.evaluate(fn, arg);
    console.log(
      `vault engine in Chromium ${browser.version()} vs node:crypto in Node ${process.version}; median of ${RUNS}`,
    );
    console.log(`AES-192 in Chromium: ${await page.evaluate(() => window.velmoraEngine.aes.aes192Backend())}`);
    console.log(await checkInterop(evaluate));
    for (const keyLength of BITS) {
      for (const size of SIZES) printRow(await measure(evaluate, { size, keyLength, runs: RUNS }), 'browser');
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
