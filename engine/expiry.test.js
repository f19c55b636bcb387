import { test } from 'node:test';
import assert from 'node:assert/strict';

// Local times below are in Rome (UTC+1, UTC+2 in summer); set before any Date use.
process.env.TZ = 'Europe/Rome';

const { setMessageSource } = await import('./messages.js');
const { computeClampedExpiry, countOpen, expiryInputBounds, isExhausted, isExpired, MAX_EXPIRY_MS, vaultBadges } =
  await import('./expiry.js');

// The test's own words: the key with its values, and the moment as given.
setMessageSource({
  t: (key, vars) => (vars ? `${key} ${JSON.stringify(vars)}` : key),
  formatDate: (value) => `date ${value}`,
});

test('the longest expiry is 24 hours', () => {
  assert.equal(MAX_EXPIRY_MS, 86400000);
});

test('the chosen expiry: none, the chosen minute, or clamped to 24 hours after the press', () => {
  // Pressed at 10:30:20.500 local time, 08:30:20.500Z.
  const now = Date.parse('2024-05-01T08:30:20.500Z');
  const none = { expiresAt: null, clamped: false };
  const cases = [
    ['', none],
    [undefined, none],
    [null, none],
    ['not a date', none],
    ['2024-05-01T10:30', none], // the current minute has already begun
    ['2024-05-01T10:00', none], // chosen earlier, passed by now
    ['2024-04-30T23:59', none],
    ['2024-02-30T10:00', none], // no such day
    ['2024-05-01T24:00', none],
    ['2024-05-01T10:60', none],
    ['2024-05-01 10:31', none],
    ['2024-05-01T10:31', { expiresAt: '2024-05-01T08:31:00.000Z', clamped: false }],
    ['2024-05-01T10:31:30', { expiresAt: '2024-05-01T08:31:30.000Z', clamped: false }],
    ['2024-05-02T10:30', { expiresAt: '2024-05-02T08:30:00.000Z', clamped: false }],
    ['2024-05-02T10:31', { expiresAt: '2024-05-02T08:30:20.500Z', clamped: true }],
    ['2024-05-03T10:30', { expiresAt: '2024-05-02T08:30:20.500Z', clamped: true }],
    ['2099-01-01T00:00', { expiresAt: '2024-05-02T08:30:20.500Z', clamped: true }],
  ];
  for (const [input, expected] of cases) {
    assert.deepEqual(computeClampedExpiry(input, now), expected, JSON.stringify(input));
  }
});

test('across the end of summer time the limit is 24 real hours', () => {
  // Rome leaves summer time on 27 October 2024 at 03:00 (UTC+2 to UTC+1).
  const now = Date.parse('2024-10-26T10:00:00.000Z'); // 12:00 local, UTC+2
  assert.deepEqual(computeClampedExpiry('2024-10-27T11:00', now), {
    expiresAt: '2024-10-27T10:00:00.000Z',
    clamped: false,
  });
  assert.deepEqual(computeClampedExpiry('2024-10-27T11:01', now), {
    expiresAt: '2024-10-27T10:00:00.000Z',
    clamped: true,
  });
  assert.deepEqual(computeClampedExpiry('2024-10-27T12:00', now), {
    expiresAt: '2024-10-27T10:00:00.000Z',
    clamped: true,
  });
});

test('the expiry input bounds are now and now plus 24 hours, local, cut to the minute', () => {
  assert.deepEqual(expiryInputBounds(Date.parse('2024-05-01T08:30:59.999Z')), {
    min: '2024-05-01T10:30',
    max: '2024-05-02T10:30',
  });
  assert.deepEqual(expiryInputBounds(Date.parse('2024-12-31T23:15:00.000Z')), {
    min: '2025-01-01T00:15',
    max: '2025-01-02T00:15',
  });
  // Both bounds use the offset in force now, even when it changes before the upper one.
  assert.deepEqual(expiryInputBounds(Date.parse('2024-10-26T10:00:00.000Z')), {
    min: '2024-10-26T12:00',
    max: '2024-10-27T12:00',
  });
});

test('expired and exhausted', () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  const cases = [
    [{}, false, false],
    [{ expiresAt: null, maxOpens: null, openCount: null }, false, false],
    [{ expiresAt: '2024-05-01T12:00:00.000Z' }, true, false],
    [{ expiresAt: '2024-05-01T11:59:59.999Z' }, true, false],
    [{ expiresAt: '2024-05-01T12:00:00.001Z' }, false, false],
    [{ expiresAt: '2024-05-01T14:00:00+02:00' }, true, false],
    [{ expiresAt: '' }, false, false],
    [{ expiresAt: 'yesterday' }, false, false],
    [{ expiresAt: 0 }, false, false],
    [{ maxOpens: 1 }, false, false],
    [{ maxOpens: 1, openCount: 1 }, false, true],
    [{ maxOpens: 3, openCount: 2 }, false, false],
    [{ maxOpens: 3, openCount: 5 }, false, true],
    [{ maxOpens: 0, openCount: 5 }, false, false],
  ];
  for (const [vault, expired, exhausted] of cases) {
    assert.equal(isExpired(vault, now), expired, `expired: ${JSON.stringify(vault)}`);
    assert.equal(isExhausted(vault), exhausted, `exhausted: ${JSON.stringify(vault)}`);
  }
});

test('counting an open adds one to the count and stamps the time, on the object itself', () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  for (const [openCount, expected] of [
    [undefined, 1],
    [null, 1],
    [0, 1],
    [2, 3],
  ]) {
    const record = { id: 'a', maxOpens: 3 };
    if (openCount !== undefined) record.openCount = openCount;
    assert.equal(countOpen(record, now), record);
    assert.equal(record.openCount, expected);
    assert.equal(record.lastOpenedAt, '2024-05-01T12:00:00.000Z');
  }
  const limited = { maxOpens: 1, openCount: 0 };
  assert.equal(isExhausted(countOpen(limited, now)), true, 'a vault with a limit of one is used up by one open');
});

test('badges: expiry, opens left and key size, in order, with their tones, worded by the message source', () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  const future = '2024-05-02T08:00:00.000Z';
  const aes = (bits) => ({ label: `AES-${bits}`, tone: 'neutral' });
  const expired = { label: 'fm.expired', tone: 'danger' };
  const exhausted = { label: 'fm.opensExhausted', tone: 'danger' };
  const cases = [
    ['no rules', { keyLength: 128 }, [aes(128)]],
    ['no key length', {}, [aes(256)]],
    [
      'a future expiry',
      { expiresAt: future, keyLength: 256 },
      [{ label: `date ${future}`, tone: 'neutral' }, aes(256)],
    ],
    ['expiry equal to now', { expiresAt: '2024-05-01T12:00:00.000Z', keyLength: 192 }, [expired, aes(192)]],
    ['an unreadable expiry', { expiresAt: 'soon', keyLength: 256 }, [aes(256)]],
    ['one open left', { maxOpens: 1, keyLength: 256 }, [{ label: 'fm.opensLeft {"n":1}', tone: 'warning' }, aes(256)]],
    ['two opens left', { maxOpens: 3, openCount: 1 }, [{ label: 'fm.opensLeft {"n":2}', tone: 'neutral' }, aes(256)]],
    ['opens used up', { maxOpens: 1, openCount: 1, keyLength: 256 }, [exhausted, aes(256)]],
    [
      'expired and exhausted',
      { expiresAt: '2024-04-30T00:00:00.000Z', maxOpens: 5, openCount: 5, keyLength: 128 },
      [expired, exhausted, aes(128)],
    ],
  ];
  for (const [label, record, expected] of cases) {
    assert.deepEqual(vaultBadges(record, now), expected, label);
  }
});
