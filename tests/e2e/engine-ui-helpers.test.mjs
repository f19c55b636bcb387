// The security slider's displays and the expiry input's bounds, on a page
// that carries the elements they write to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../support/browser.mjs';
import { startEnginePage } from './engine-page.mjs';
import { tLang } from '../../ui/i18n/i18n.js';

let server;
let browser;

before(async () => {
  server = await startEnginePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(contextOptions = {}, clockTime) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  if (clockTime !== undefined) await page.clock.setFixedTime(clockTime);
  await page.goto(server.url);
  await page.waitForFunction(() => window.velmoraEngine !== undefined);
  return { page, context };
}

const displays = (page) =>
  page.evaluate(() => ({
    pill: document.getElementById('securityLevelLabel').textContent,
    status: document.getElementById('statusEncryption').textContent,
    description: document.getElementById('securityLevelDescription').textContent,
    keyLength: window.velmoraEngine.levels.getSelectedKeyLength(),
  }));

test('updateSecurityLevel writes the pill, the status item and the description', async () => {
  const { page, context } = await openPage();
  const cases = [
    [0, 'AES-128-GCM', 'create.securityDesc128', 128],
    ['1', 'AES-192-GCM', 'create.securityDesc192', 192],
    [2, 'AES-256-GCM', 'create.securityDesc', 256],
    [0, 'AES-128-GCM', 'create.securityDesc128', 128],
    [5, 'AES-256-GCM', 'create.securityDesc', 256],
    ['x', 'AES-256-GCM', 'create.securityDesc', 256],
  ];
  for (const [value, label, key, keyLength] of cases) {
    await page.evaluate((v) => window.velmoraEngine.securityLevel.updateSecurityLevel(v), value);
    assert.deepEqual(
      await displays(page),
      { pill: label, status: label, description: tLang('it', key), keyLength },
      String(value),
    );
  }
  await context.close();
});

test('moving the slider selects its level, and a language switch keeps the selected description', async () => {
  const { page, context } = await openPage();
  await page.evaluate(() => window.velmoraEngine.securityLevel.setupSecurityLevel());
  await page.focus('#securityLevel');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await displays(page), {
    pill: 'AES-128-GCM',
    status: 'AES-128-GCM',
    description: tLang('it', 'create.securityDesc128'),
    keyLength: 128,
  });
  await page.evaluate(() => {
    const { i18n } = window.velmoraEngine;
    i18n.setLanguage('en');
    i18n.applyLanguage();
  });
  assert.equal((await displays(page)).description, 'AES-128-GCM is faster, suitable for non-critical files.');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await displays(page), {
    pill: 'AES-192-GCM',
    status: 'AES-192-GCM',
    description: 'AES-192-GCM is a good balance of speed and security.',
    keyLength: 192,
  });
  await context.close();
});

test('the expiry input is bounded by now and now + 24 hours, refreshed on focus', async () => {
  // 10:30:40 in Rome (UTC+2).
  const { page, context } = await openPage({ timezoneId: 'Europe/Rome' }, new Date('2024-05-01T08:30:40.000Z'));
  const bounds = () =>
    page.evaluate(() => {
      const input = document.getElementById('expiresAt');
      return { min: input.min, max: input.max };
    });
  await page.evaluate(() => window.velmoraEngine.expiryField.setupExpiryField());
  assert.deepEqual(await bounds(), { min: '2024-05-01T10:30', max: '2024-05-02T10:30' });

  await page.clock.setFixedTime(new Date('2024-05-01T10:00:10.000Z'));
  assert.deepEqual(await bounds(), { min: '2024-05-01T10:30', max: '2024-05-02T10:30' }, 'unchanged until focused');
  await page.focus('#expiresAt');
  assert.deepEqual(await bounds(), { min: '2024-05-01T12:00', max: '2024-05-02T12:00' });
  await context.close();
});

test('the expiry typed into the input is sealed as chosen, or clamped to 24 hours', async () => {
  const { page, context } = await openPage({ timezoneId: 'Europe/Rome' }, new Date('2024-05-01T08:30:40.000Z'));
  const cases = [
    ['', { expiresAt: null, clamped: false }],
    ['2024-05-01T10:30', { expiresAt: null, clamped: false }],
    ['2024-05-01T18:45', { expiresAt: '2024-05-01T16:45:00.000Z', clamped: false }],
    ['2024-05-03T09:00', { expiresAt: '2024-05-02T08:30:40.000Z', clamped: true }],
  ];
  for (const [typed, expected] of cases) {
    await page.fill('#expiresAt', typed);
    const result = await page.evaluate(() => window.velmoraEngine.expiryField.readClampedExpiry());
    assert.deepEqual(result, expected, typed);
  }
  await context.close();
});
