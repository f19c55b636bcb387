// What assistive technology and the language switch see: roles, names and
// states of the controls; live regions; every text, tooltip and name in one
// language at a time; and the motion and forced-colour rules.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { TRANSLATIONS } from '../../ui/i18n/translations.js';
import { sealVault, seedRecords, fakeRecord } from './fm-support.mjs';
import { textFile, chooseFile, fillPasswords, pressCreate, pressOpen, typeExpiry } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

async function startApp({ viewport = { width: 1280, height: 800 }, lang = 'it' } = {}) {
  const opened = await app.newPage({ viewport, init: `localStorage.setItem('vault-lang', '${lang}')` });
  await opened.page.waitForSelector('body[data-ready="true"]');
  return opened;
}

test('controls are named by role in the current language, and their states follow them', async () => {
  const { page, context } = await startApp();
  const role = (r, options) => page.getByRole(r, options);
  const cases = [
    ['slider', { name: 'Livello di sicurezza' }, 1],
    ['button', { name: 'sfoglia dal computer' }, 1], // the Open view's is hidden
    ['textbox', { name: 'Password', exact: true }, 1],
    ['textbox', { name: 'Conferma password' }, 1],
    ['button', { name: 'Mostra/nascondi', pressed: false }, 2],
    ['group', { name: 'Numero massimo di aperture' }, 1],
    ['button', { name: 'Illimitate', pressed: true }, 1],
    ['button', { name: '3', pressed: false }, 1],
    ['checkbox', { name: 'Salva questo vault nel file manager locale' }, 1],
    ['button', { name: 'Crea vault', exact: true }, 2], // the navigation item and the Create button
    ['status', {}, 2], // the Create view's status line and the current view, which describes the view switcher
    ['navigation', { name: 'Navigazione' }, 1],
    ['tablist', {}, 1],
    ['tab', { name: 'Anteprima', selected: true }, 1],
    ['tab', { name: 'Dettagli', selected: false }, 1],
    ['tabpanel', { name: 'Anteprima' }, 1],
    ['button', { name: 'Tema' }, 1],
    ['textbox', { name: 'Cerca nel file manager...' }, 1],
  ];
  for (const [r, options, count] of cases) {
    assert.equal(await role(r, options).count(), count, `${r} ${JSON.stringify(options)}`);
  }
  assert.equal(await page.getAttribute('.win-nav__item[data-view="create"]', 'aria-current'), 'page');

  // States move with the controls.
  await page.click('.max-open-option[data-value="3"]');
  assert.equal(await role('button', { name: '3', pressed: true }).count(), 1);
  assert.equal(await role('button', { name: 'Illimitate', pressed: false }).count(), 1);
  await page.click('.win-field__reveal[data-toggle-for="password"]');
  assert.equal(await page.getAttribute('.win-field__reveal[data-toggle-for="password"]', 'aria-pressed'), 'true');
  await page.fill('#securityLevel', '0');
  assert.equal(await page.getAttribute('#securityLevel', 'aria-valuetext'), 'AES-128-GCM');
  await page.click('.win-details__tab[data-panel="share"]');
  assert.equal(await role('tab', { name: 'Condividi', selected: true }).count(), 1);
  assert.equal(await role('tabpanel', { name: 'Condividi' }).count(), 1);
  // aria-current follows the view however it was switched.
  await page.keyboard.press('Control+o');
  assert.deepEqual(await page.$$eval('[aria-current="page"]', (els) => els.map((el) => el.dataset.view)), [
    'open',
    'open',
  ]);
  await page.fill('#globalSearch', 'x');
  assert.deepEqual(await page.$$eval('[aria-current="page"]', (els) => els.map((el) => el.dataset.view)), [
    'filemanager',
    'filemanager',
  ]);
  assert.equal(await role('combobox', { name: 'Ordina per' }).count(), 1);
  await context.close();
});

test('status lines and toasts are live regions: "Select a file first." is announced', async () => {
  const { page, context } = await startApp({ lang: 'en' });
  assert.equal(await page.getAttribute('#toastRoot', 'aria-live'), 'polite');
  await pressCreate(page);
  assert.equal(await page.getByRole('status').filter({ hasText: 'Select a file first.' }).count(), 1);
  await page.click('.win-nav__item[data-view="open"]');
  await pressOpen(page);
  assert.equal(await page.getByRole('status').filter({ hasText: 'Select a vault file first.' }).count(), 1);
  // A toast lands inside the live column: here the result's toast, given
  // since the status line lies out of the window (a short window, the view
  // scrolled to its top, Create pressed by Enter in the password field).
  await page.click('.win-nav__item[data-view="create"]');
  await chooseFile(page, textFile('a.txt', 'a'));
  await fillPasswords(page, 'secret-pass');
  await page.setViewportSize({ width: 1440, height: 420 });
  await page.focus('#confirmPassword');
  await page.evaluate(() => document.querySelector('.win-view.is-active').scrollIntoView({ block: 'start' }));
  assert.equal(
    await page.$eval('#createStatus', (line) => line.getBoundingClientRect().top >= innerHeight),
    true,
    'the status line below the window',
  );
  await page.keyboard.press('Enter');
  await page.waitForSelector('#toastRoot .win-toast');
  assert.equal(
    await page.locator('#toastRoot[aria-live="polite"] .win-toast', { hasText: 'Vault created successfully.' }).count(),
    1,
  );
  await context.close();
});

// Texts that belong to one language only: the table's texts that differ
// between the two, and the match hints that live with the Create view.
const HINTS = {
  it: ['Le password coincidono.', 'Le password non coincidono.'],
  en: ['Passwords match.', 'Passwords do not match.'],
};
// The window controls' tooltips are English in both languages; their names
// follow the language (frame-window-controls.test.mjs checks those).
const FIXED_TOOLTIPS = ['Minimize', 'Maximize', 'Close'];

function foreignTexts(shown) {
  const other = shown === 'en' ? 'it' : 'en';
  const texts = new Set(HINTS[other]);
  for (const [key, text] of Object.entries(TRANSLATIONS[other])) {
    if (TRANSLATIONS[shown][key] !== text) texts.add(text);
  }
  for (const text of FIXED_TOOLTIPS) texts.delete(text);
  return texts;
}

// Every text, tooltip, name, placeholder and value text on the page, except
// the toasts and the activity entries already written (they keep theirs).
function everythingShown() {
  const out = [];
  const skip = (el) => el.closest('#toastRoot, #activityLogDesktop, .win-sprite');
  for (const el of document.querySelectorAll('body *')) {
    if (skip(el)) continue;
    for (const node of el.childNodes) {
      if (node.nodeType === Node.TEXT_NODE && node.textContent.trim()) out.push(node.textContent.trim());
    }
    for (const attr of ['title', 'aria-label', 'placeholder', 'aria-valuetext']) {
      if (el.hasAttribute(attr)) out.push(el.getAttribute(attr));
    }
  }
  return out;
}

test('the language switch changes every text, tooltip and name at once, both ways', async () => {
  const { page, context, errors } = await startApp();
  // A page with something in every place: a created vault, matching
  // passwords, a binary vault opened, stored vaults, an open dialog's labels.
  await chooseFile(page, textFile('Łódź – résumé 日本.txt', 'hello'));
  await fillPasswords(page, 'secret-pass');
  await page.click('.max-open-option[data-value="3"]');
  await pressCreate(page);
  await typeExpiry(page, await page.$eval('#expiresAt', (el) => el.max));
  const binary = await sealVault({ password: 'pw-binary', content: 'PNG', fileName: 'img.png', mimeType: 'image/png' });
  await page.click('.win-nav__item[data-view="open"]');
  await page.setInputFiles('#vaultInput', {
    name: 'img.vault',
    mimeType: 'application/octet-stream',
    buffer: Buffer.from(JSON.stringify(binary)),
  });
  await page.fill('#unlockPassword', 'pw-binary');
  await pressOpen(page);
  await seedRecords(page, [fakeRecord('stored', { maxOpens: 2, openCount: 1 })]);
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForSelector('#fmGrid [data-id="stored"]');

  for (const lang of ['en', 'it']) {
    await page.click('#langSwitch');
    await page.waitForFunction((l) => document.documentElement.lang === l, lang);
    await page.waitForFunction(
      (l) => document.querySelector('#fmGrid [data-action="open"]')?.textContent === (l === 'en' ? 'Open' : 'Apri'),
      lang,
    );
    const foreign = foreignTexts(lang);
    const shown = await page.evaluate(everythingShown);
    assert.deepEqual(
      shown.filter((text) => foreign.has(text)),
      [],
      `texts of the other language after switching to ${lang}`,
    );
    assert.equal(await page.$eval('#passwordMatchHint', (el) => el.textContent), HINTS[lang][0]);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('reduced motion: the spinner and the status dot stand still, toasts only fade', async () => {
  const { page, context } = await startApp();
  const motion = () =>
    page.evaluate(() => {
      const spinner = document.createElement('span');
      spinner.className = 'win-btn__spinner';
      document.getElementById('createVaultBtn').append(spinner);
      document.getElementById('statusDot').classList.add('is-busy');
      const toast = document.createElement('div');
      toast.className = 'win-toast is-leaving';
      document.getElementById('toastRoot').append(toast);
      const style = (el) => getComputedStyle(el);
      const result = {
        spinner: style(spinner).animationName,
        dot: style(document.getElementById('statusDot')).animationName,
        toastIn: style(toast).animationName,
        toastOut: style(toast).transform,
      };
      spinner.remove();
      toast.remove();
      return result;
    });
  const moving = await motion();
  assert.deepEqual(
    { ...moving, toastOut: moving.toastOut !== 'none' },
    { spinner: 'win-spin', dot: 'win-pulse', toastIn: 'win-toast-in', toastOut: true },
  );
  await page.emulateMedia({ reducedMotion: 'reduce' });
  assert.deepEqual(await motion(), { spinner: 'none', dot: 'none', toastIn: 'win-toast-fade', toastOut: 'none' });
  await context.close();
});

test('forced colours: the chosen chip, the current view, the strength bars, the status dot and the current tab stay visible', async () => {
  const { page, context } = await startApp();
  await page.emulateMedia({ forcedColors: 'active' });
  await page.fill('#password', 'abcdefgh1'); // some bars lit, not all
  const look = await page.evaluate(() => {
    const bg = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo).backgroundColor;
    const bars = [bg('.win-strength__bar[class*="is-on-"]'), bg('.win-strength__bar:not([class*="is-on-"])')];
    return {
      canvas: bg('body'),
      chip: [bg('.win-chip.is-active'), bg('.win-chip:not(.is-active)')],
      nav: [bg('.win-nav__item.is-active'), bg('.win-nav__item:not(.is-active)')],
      bars: [bars[0], bars[1]],
      dot: bg('#statusDot'),
      tab: bg('.win-details__tab.is-active', '::after'),
    };
  });
  const differ = ([a, b], what) => assert.notEqual(a, b, what);
  differ(look.chip, 'the chosen chip stands out from the others');
  differ(look.nav, 'the current view stands out in the navigation');
  differ(look.bars, 'a lit strength bar differs from an unlit one');
  assert.notEqual(look.dot, look.canvas, 'the status dot shows');
  assert.notEqual(look.tab, look.canvas, 'the current tab is underlined');
  assert.notEqual(look.tab, 'rgba(0, 0, 0, 0)');
  await context.close();
});
