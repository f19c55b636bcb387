// The expiry control in the interface's language: typed digit by digit in
// its order and clock, empty when nothing is typed, a calendar of that
// language, and a value that survives a switch of language.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { ready } from './create-support.mjs';

let app;
before(async () => {
  app = await setupApp();
});
after(async () => {
  await app?.close();
});

// Wednesday 13 January 2027, 10:00 local time.
const NOW = new Date(2027, 0, 13, 10, 0).getTime();

async function createPage(lang) {
  const { page, context, errors } = await app.newPage({ context: { timezoneId: 'Europe/Rome' } });
  await page.clock.setFixedTime(NOW);
  await page.evaluate((lang) => localStorage.setItem('vault-lang', lang), lang);
  await page.reload();
  await ready(page);
  await page.click('.win-nav__item[data-view="create"]');
  return { page, context, errors };
}

const shown = (page) =>
  page.$$eval('#expiryControl .win-datetime__part', (parts) =>
    parts.map((p) => [p.dataset.part, p.value || `(${p.placeholder})`]),
  );
const focusedPart = (page) => page.evaluate(() => document.activeElement.dataset.part ?? null);

test('digits typed one by one fill the parts in the language order and move on by themselves', async () => {
  const cases = [
    [
      'it',
      '140120271530',
      '2027-01-14T15:30',
      [
        ['day', '14'],
        ['month', '01'],
        ['year', '2027'],
        ['hour', '15'],
        ['minute', '30'],
      ],
    ],
    [
      'en',
      '011420270330p',
      '2027-01-14T15:30',
      [
        ['month', '01'],
        ['day', '14'],
        ['year', '2027'],
        ['hour', '03'],
        ['minute', '30'],
        ['dayPeriod', 'PM'],
      ],
    ],
    // A digit no other can follow moves on at once: day 4, month 1 then 2...
    [
      'it',
      '4120271230',
      '',
      [
        ['day', '04'],
        ['month', '12'],
        ['year', '0271'],
        ['hour', '23'],
        ['minute', '0'],
      ],
    ],
  ];
  for (const [lang, keys, value, parts] of cases) {
    const { page, context, errors } = await createPage(lang);
    await page.click('#expiryControl .win-datetime__part');
    for (const key of keys) await page.keyboard.press(key);
    assert.deepEqual(await shown(page), parts, `${lang} ${keys}`);
    if (value) assert.equal(await page.inputValue('#expiresAt'), value, `${lang} ${keys}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('the issue case: 01042027 typed in Italian is 1 April, and an empty control holds nothing', async () => {
  const { page, context } = await createPage('it');
  assert.deepEqual(await shown(page), [
    ['day', '(gg)'],
    ['month', '(mm)'],
    ['year', '(aaaa)'],
    ['hour', '(hh)'],
    ['minute', '(mm)'],
  ]);
  assert.equal(await page.inputValue('#expiresAt'), '');
  await page.click('#expiryControl .win-datetime__part');
  await page.keyboard.type('01042027');
  assert.equal(await focusedPart(page), 'hour');
  await page.keyboard.type('0905');
  assert.equal(await page.inputValue('#expiresAt'), '2027-04-01T09:05');
  // Backspace empties a part, and again moves back; the value is gone.
  await page.keyboard.press('Backspace');
  assert.equal(await page.inputValue('#expiresAt'), '');
  await page.keyboard.press('Backspace');
  assert.equal(await focusedPart(page), 'hour');
  // The clear button empties every part.
  await page.click('#expiryControl .win-datetime__button[aria-label="Cancella la scadenza"]');
  assert.deepEqual(
    (await shown(page)).map(([, text]) => text.startsWith('(')),
    [true, true, true, true, true],
  );
  await context.close();
});

test('the calendar speaks the language: Monday first in Italian, Sunday first in English; keys pick a day', async () => {
  for (const [lang, title, firstWeekday, pickedLabel] of [
    ['it', 'gennaio 2027', 'lun', 'giovedì 14 gennaio 2027'],
    ['en', 'January 2027', 'Sun', 'Thursday, January 14, 2027'],
  ]) {
    const { page, context } = await createPage(lang);
    await page.click('#expiryControl [aria-haspopup="dialog"]');
    assert.equal(await page.textContent('.win-calendar__title'), title);
    assert.equal(await page.textContent('.win-calendar__weekday'), firstWeekday);
    // Only today and tomorrow lie within 24 hours from now.
    const enabled = await page.$$eval('.win-calendar__day:not(:disabled)', (days) => days.map((d) => d.textContent));
    assert.deepEqual(enabled, ['13', '14']);
    // The focus starts on today; the right arrow reaches tomorrow, Enter picks it.
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '13');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), pickedLabel);
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.win-calendar').count(), 0);
    assert.equal(await focusedPart(page), 'hour');
    await page.keyboard.type(lang === 'en' ? '0915a' : '0915');
    assert.equal(await page.inputValue('#expiresAt'), '2027-01-14T09:15');
    await context.close();
  }
});

test('a switch of language keeps the moment, shown in the new order and clock', async () => {
  const { page, context } = await createPage('it');
  await page.click('#expiryControl .win-datetime__part');
  await page.keyboard.type('140120271530');
  await page.click('#langSwitch');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.deepEqual(
    (await shown(page)).map(([, text]) => text),
    ['01', '14', '2027', '03', '30', 'PM'],
  );
  assert.equal(await page.inputValue('#expiresAt'), '2027-01-14T15:30');
  assert.equal(await page.getAttribute('#expiryControl [data-part="dayPeriod"]', 'aria-label'), 'AM or PM');
  await context.close();
});
