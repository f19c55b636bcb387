// Dates are checked in a fixed zone that is not UTC, so a formatter that
// ignored the local zone would fail.
process.env.TZ = 'Europe/Rome';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatBytes, formatDate } from './format.js';
import { setLanguage } from './i18n.js';

test('formatBytes: units, fixed decimals and rounding to nearest with ties up', () => {
  const cases = [
    [undefined, '0 KB'],
    [null, '0 KB'],
    [0, '0 KB'],
    [1, '0.0 KB'],
    [51, '0.0 KB'], // 0.0498 KB
    [52, '0.1 KB'], // 0.0508 KB
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // exactly 1.25: the tie goes up
    [1331, '1.3 KB'],
    [1332, '1.3 KB'], // 1.30078
    [1382, '1.3 KB'], // 1.3496
    [1383, '1.4 KB'], // 1.3506
    [3584, '3.5 KB'],
    [1126.4, '1.1 KB'],
    [1075.2, '1.1 KB'], // 1.05 KB written in decimal; the double lies just above the tie
    [1075.1, '1.0 KB'],
    [1.5, '0.0 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [1053818.88, '1.00 MB'], // 1.005 MB written in decimal; the double lies just below the tie
    [1053818, '1.00 MB'], // 1.00499916
    [5767168, '5.50 MB'],
    [1073741824, '1024.00 MB'],
    [10 * 1073741824, '10240.00 MB'],
    [Number.MAX_SAFE_INTEGER, '8589934592.00 MB'],
    ['1280', '1.3 KB'], // size read as text
  ];
  for (const [size, expected] of cases) {
    assert.equal(formatBytes(size), expected, `formatBytes(${size})`);
  }
});

test('formatBytes: every exact tie rounds up', () => {
  // n / 1024 ends in x.x5 exactly for n = 256 * m with m odd; n / 1048576 ends
  // in x.xx5 exactly for n = 131072 * m with m odd.
  for (let m = 1; 256 * m < 1048576; m += 2) {
    const tenthsUp = (5 * m + 1) / 2; // (256 m * 10 / 1024) + 0.5
    const expected = `${Math.floor(tenthsUp / 10)}.${tenthsUp % 10} KB`;
    assert.equal(formatBytes(256 * m), expected, `formatBytes(${256 * m})`);
    assert.equal(formatBytes(256 * m - 1), `${Math.floor((tenthsUp - 1) / 10)}.${(tenthsUp - 1) % 10} KB`);
  }
  for (let m = 9; m < 4000; m += 2) {
    const hundredthsUp = (25 * m + 1) / 2;
    const digits = String(hundredthsUp).padStart(3, '0');
    const expected = `${digits.slice(0, -2)}.${digits.slice(-2)} MB`;
    assert.equal(formatBytes(131072 * m), expected, `formatBytes(${131072 * m})`);
  }
});

test('formatDate: local time with seconds in the locale of the interface language', () => {
  // The exact characters (leading zeros, the space before AM/PM) come from the
  // platform's locale data; the order of parts, the clock and the zone do not.
  const moment = '2026-12-03T13:21:05.000Z'; // 14:21:05 in Rome
  const cases = [
    ['it', moment, /^0?3\/12\/2026, 14:21:05$/],
    ['en', moment, /^12\/0?3\/2026, 2:21:05\sPM$/],
    ['fr', moment, /^0?3\/12\/2026, 14:21:05$/], // unknown language: Italian form
    ['en', Date.parse(moment), /^12\/0?3\/2026, 2:21:05\sPM$/], // a time stamp
    ['en', new Date(moment), /^12\/0?3\/2026, 2:21:05\sPM$/],
    ['it', '2026-07-01T22:00:00.000Z', /^0?2\/0?7\/2026, 0?0:00:00$/], // summer time crosses midnight
    ['en', '2026-07-01T10:00:09.999Z', /^7\/1\/2026, 12:00:09\sPM$/],
    ['it', 'not a date', /^Invalid Date$/],
    ['en', undefined, /^Invalid Date$/],
    ['en', null, /^Invalid Date$/],
    ['en', {}, /^Invalid Date$/],
  ];
  try {
    for (const [lang, value, pattern] of cases) {
      setLanguage(lang);
      assert.match(formatDate(value), pattern, `${lang} ${value}`);
    }
  } finally {
    setLanguage('it');
  }
});

test('formatDate: the cached formatter reads exactly as Date#toLocaleString', () => {
  // Edge moments: the epoch, summer-time changes in Rome, the limits of Date,
  // a leap day, milliseconds just under the next second.
  const moments = [
    0,
    -1,
    Date.parse('2026-03-29T00:59:59.999Z'),
    Date.parse('2026-03-29T01:00:00.000Z'),
    Date.parse('2026-10-25T00:30:00.000Z'),
    Date.parse('2028-02-29T23:59:59.999Z'),
    8.64e15,
    -8.64e15,
  ];
  try {
    for (const [lang, locale] of [
      ['it', 'it-IT'],
      ['en', 'en-US'],
    ]) {
      setLanguage(lang);
      for (const moment of moments) {
        assert.equal(formatDate(moment), new Date(moment).toLocaleString(locale), `${lang} ${moment}`);
      }
    }
  } finally {
    setLanguage('it');
  }
});
