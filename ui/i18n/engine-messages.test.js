// The engine's words once the page has installed its translator and date
// formatter as the engine's message source, as start-up does: refusals and
// badges read in the interface language in force when they are made.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';

// Local times below are in Rome (UTC+1, UTC+2 in summer); set before any Date use.
process.env.TZ = 'Europe/Rome';

const { setLanguage, t, tLang } = await import('./i18n.js');
const { formatDate } = await import('./format.js');
const { setMessageSource } = await import('../../engine/messages.js');
const { vaultBadges } = await import('../../engine/expiry.js');
const { decryptVault } = await import('../../engine/crypto.js');
const { referenceSeal } = await import('../../engine/fixtures/reference-vault.js');

setMessageSource({ t, formatDate });
afterEach(() => setLanguage('it'));

const PASSWORD = 'correct horse';
const refusal = (key, lang) => ({ name: 'VaultError', key, message: tLang(lang, key) });

test('refusals are worded in the language in force when they are raised', async () => {
  const doc = referenceSeal(new Uint8Array([1]), PASSWORD);
  for (const lang of ['en', 'it']) {
    setLanguage(lang);
    await assert.rejects(decryptVault({ ...doc, format: 'x' }, PASSWORD), refusal('error.invalid', lang));
    await assert.rejects(
      decryptVault({ ...doc, maxOpens: 1, openCount: 1 }, PASSWORD),
      refusal('error.maxOpens', lang),
    );
    await assert.rejects(decryptVault(doc, 'nope'), refusal('open.errorWrongPassword', lang));
  }
  assert.notEqual(tLang('en', 'open.errorWrongPassword'), tLang('it', 'open.errorWrongPassword'));
});

test('badges: expiry, opens left and key size, in order, with their tones', () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  const future = '2024-05-02T08:00:00.000Z';
  const aes = (bits) => ({ label: `AES-${bits}`, tone: 'neutral' });
  setLanguage('en');
  const cases = [
    ['no rules', { keyLength: 128 }, [aes(128)]],
    ['no key length', {}, [aes(256)]],
    [
      'a future expiry',
      { expiresAt: future, keyLength: 256 },
      [{ label: formatDate(future), tone: 'neutral' }, aes(256)],
    ],
    [
      'expiry equal to now',
      { expiresAt: '2024-05-01T12:00:00.000Z', keyLength: 192 },
      [{ label: 'Expired', tone: 'danger' }, aes(192)],
    ],
    ['an unreadable expiry', { expiresAt: 'soon', keyLength: 256 }, [aes(256)]],
    ['one open left', { maxOpens: 1, keyLength: 256 }, [{ label: '1 open left', tone: 'warning' }, aes(256)]],
    [
      'two opens left',
      { maxOpens: 3, openCount: 1, keyLength: 256 },
      [{ label: '2 opens left', tone: 'neutral' }, aes(256)],
    ],
    [
      'opens used up',
      { maxOpens: 1, openCount: 1, keyLength: 256 },
      [{ label: 'Opens exhausted', tone: 'danger' }, aes(256)],
    ],
    [
      'more opens than allowed',
      { maxOpens: 2, openCount: 3, keyLength: 256 },
      [{ label: 'Opens exhausted', tone: 'danger' }, aes(256)],
    ],
    ['unlimited opens', { maxOpens: 0, openCount: 9, keyLength: 256 }, [aes(256)]],
    [
      'expired and exhausted',
      { expiresAt: '2024-04-30T00:00:00.000Z', maxOpens: 5, openCount: 5, keyLength: 128 },
      [{ label: 'Expired', tone: 'danger' }, { label: 'Opens exhausted', tone: 'danger' }, aes(128)],
    ],
  ];
  for (const [label, record, expected] of cases) {
    assert.deepEqual(vaultBadges(record, now), expected, label);
  }
});

test('badges follow the current language', () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  const record = { expiresAt: '2024-05-01T11:00:00.000Z', maxOpens: 3, openCount: 2, keyLength: 256 };
  setLanguage('it');
  assert.deepEqual(
    vaultBadges(record, now).map((b) => b.label),
    ['Scaduto', '1 apertura rimasta', 'AES-256'],
  );
  assert.deepEqual(vaultBadges({ maxOpens: 1, openCount: 1 }, now)[0].label, 'Aperture esaurite');
  setLanguage('en');
  const future = { expiresAt: '2024-05-01T13:00:00.000Z' };
  const enLabel = vaultBadges(future, now)[0].label;
  setLanguage('it');
  const itLabel = vaultBadges(future, now)[0].label;
  assert.equal(enLabel, new Date(future.expiresAt).toLocaleString('en-US'));
  assert.equal(itLabel, new Date(future.expiresAt).toLocaleString('it-IT'));
});
