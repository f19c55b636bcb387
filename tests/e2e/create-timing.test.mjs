// Create under a controlled clock: the expiry clamp and its notice, the
// expiries that mean none, the status bar's return to ready and the progress
// bar's hiding.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { setupApp, tempDir } from '../support/browser.mjs';
import { storedRecords, toastTexts, setEnglish } from './fm-support.mjs';
import { ready, createVault, statusLine, statusBarText, typeExpiry } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

const NOW = Date.parse('2026-06-10T09:30:20.250Z');
const HOUR = 3600 * 1000;

// A page whose clock stands still at NOW until the test moves it.
async function pausedPage({ english = false } = {}) {
  const opened = await app.newPage();
  await ready(opened.page);
  if (english) await setEnglish(opened.page);
  await opened.page.clock.install({ time: NOW - 1000 });
  await opened.page.clock.pauseAt(NOW);
  return opened;
}

// The expiry input's text for a moment, in the page's local time.
const localInput = (page, moment) =>
  page.evaluate((moment) => {
    const d = new Date(moment);
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
  }, moment);

const EXPIRY_CASES = [
  // name, chosen moment (null: empty input), expected expiresAt, clamp notice
  ['empty input', null, null, false],
  ['a moment in the past', NOW - HOUR, null, false],
  ['the current minute, already begun', NOW - 20250, null, false],
  ['two hours ahead, to the minute', NOW + 2 * HOUR - 20250, new Date(NOW + 2 * HOUR - 20250).toISOString(), false],
  [
    'two days ahead is clamped to 24 hours after the press',
    NOW + 48 * HOUR,
    new Date(NOW + 24 * HOUR).toISOString(),
    true,
  ],
];

test('the expiry sealed into the vault, and the clamp notice in the status line only', async () => {
  for (const [name, chosen, expected, clamped] of EXPIRY_CASES) {
    const { page, context } = await pausedPage({ english: true });
    if (chosen !== null) await typeExpiry(page, await localInput(page, chosen));
    const line = await createVault(page);
    const [record] = await storedRecords(page);
    // a chosen minute keeps zero seconds; a clamped expiry is the limit to the millisecond
    assert.equal(record.expiresAt, expected, name);
    assert.deepEqual(
      line,
      {
        text: clamped
          ? 'Vault created successfully. The expiration exceeded 24 hours and was clamped to the maximum allowed.'
          : 'Vault created successfully.',
        look: 'success',
      },
      name,
    );
    // The status line the user sees says it; no toast repeats it over the line.
    assert.deepEqual(await toastTexts(page), [], name);
    await context.close();
  }
});

test('the expiry field offers now to now plus 24 hours, refreshed on focus', async () => {
  const { page, context } = await pausedPage();
  await page.clock.pauseAt(NOW + 3 * HOUR);
  await page.focus('#expiryControl .win-datetime__part');
  const bounds = await page.$eval('#expiresAt', (el) => ({ min: el.min, max: el.max }));
  assert.deepEqual(bounds, {
    min: await localInput(page, NOW + 3 * HOUR),
    max: await localInput(page, NOW + 27 * HOUR),
  });
  await context.close();
});

const progressHidden = (page) => page.$eval('#createProgress', (el) => el.classList.contains('is-hidden'));

test('after a success: Completed, Ready 2500 ms later; the progress bar goes 500 ms after the end', async () => {
  const { page, context } = await pausedPage();
  await createVault(page);
  assert.equal(await statusBarText(page), 'Completato');
  assert.equal(await progressHidden(page), false);
  assert.equal(await page.$eval('#createProgressBar', (el) => el.style.width), '100%');
  await page.clock.runFor(499);
  assert.equal(await progressHidden(page), false);
  await page.clock.runFor(1);
  assert.equal(await progressHidden(page), true);
  await page.clock.runFor(1999);
  assert.equal(await statusBarText(page), 'Completato');
  await page.clock.runFor(1);
  assert.equal(await statusBarText(page), 'Pronto');
  assert.equal(await page.$eval('#statusDot', (el) => el.className.includes('is-')), false);
  // the bar keeps its width; the next run starts at 30 % again
  assert.equal(await page.$eval('#createProgressBar', (el) => el.style.width), '100%');
  await context.close();
});

test('a run started within 500 ms of the last one keeps its progress bar', async () => {
  const { page, context } = await pausedPage();
  await createVault(page);
  await page.clock.runFor(300);
  await page.click('#createVaultBtn');
  assert.equal(await progressHidden(page), false);
  await page.clock.runFor(250);
  // still running or just finished: the first run's timer must not have hidden it
  assert.equal(await progressHidden(page), false);
  await page.waitForFunction(() => !document.getElementById('createVaultBtn').disabled);
  await context.close();
});

test('a failed seal reports its own message in the status line, once; Error, then Ready after 3000 ms', async () => {
  const { page, context } = await pausedPage();
  // A chosen file that vanishes from the disk before Create is pressed.
  const folder = await tempDir();
  const path = join(folder.dir, 'gone.txt');
  await writeFile(path, 'soon gone');
  await page.setInputFiles('#fileInput', path);
  await rm(path);
  await page.fill('#password', 'secret-pass');
  await page.fill('#confirmPassword', 'secret-pass');
  await page.click('#createVaultBtn');
  await page.waitForFunction(() => document.getElementById('createStatus').classList.contains('is-error'));
  const message = 'A requested file or directory could not be found at the time an operation was processed.';
  assert.deepEqual(await statusLine(page, 'createStatus'), { text: message, look: 'error' });
  assert.deepEqual(await toastTexts(page), []);
  assert.equal(await statusBarText(page), 'Errore');
  assert.equal(await page.$eval('#statusDot', (el) => el.classList.contains('is-error')), true);
  assert.equal(await page.$eval('#createVaultBtn', (el) => el.disabled), false);
  await page.clock.runFor(2999);
  assert.equal(await statusBarText(page), 'Errore');
  await page.clock.runFor(1);
  assert.equal(await statusBarText(page), 'Pronto');
  assert.equal(await page.$eval('#statusDot', (el) => el.classList.contains('is-error')), false);
  assert.equal(await progressHidden(page), true);
  // nothing was created
  assert.deepEqual(await storedRecords(page), []);
  assert.equal(await page.$eval('#downloadVaultBtn', (el) => el.disabled), true);
  assert.equal(await page.$eval('#shareLinkAside', (el) => el.classList.contains('is-hidden')), true);
  await context.close();
  await folder.remove();
});
