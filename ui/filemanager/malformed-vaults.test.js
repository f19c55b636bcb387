// Malformed vault records against everything that reads them: the member
// readers, the File manager's card, search and sort, and the decryption.
// Every member of a valid vault is replaced in turn by values of the wrong
// type or range. Each case must end in a record drawn as far as it can be
// and, when opened, in the vault or in one of the documented refusals, never
// in an exception of the reading code itself.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { t } from '../i18n/i18n.js';
import { formatDate } from '../i18n/format.js';
import { setMessageSource } from '../../engine/messages.js';
import { encryptVault, decryptVault } from '../../engine/crypto.js';
import { APP_ONLY_MEMBERS } from '../../engine/vault-format.js';
import { VAULT_MEMBERS } from '../../engine/fixtures/frozen-vaults.js';
import { textMember, numberMember, recordKey, recordLabel } from '../../engine/record-read.js';
import { filterRecords, sortRecords, SORT_MODES } from './fm-list.js';
import { cardContent } from './fm-card-content.js';
import { DISPLAY_MAX_CHARS } from '../feedback/display-text.js';

const PASSWORD = 'malformed-1';
const CONTENT = 'the sealed text';
const NOW = Date.parse('2026-06-01T12:00:00.000Z');

const WRONG_VALUES = [
  ['an object that cannot become a primitive', { toString: 0 }],
  ['an empty object', {}],
  ['an array', [1, 2]],
  ['a number', 12345],
  ['null', null],
  ['true', true],
  ['a huge number', 1e308],
  ['a negative number', -1],
  ['a NaN-like text', 'NaN'],
  ['an Infinity text', 'Infinity'],
  ['a huge text', 'x'.repeat(1_000_000)],
];

// What opening must end in when `member` holds a wrong value: 'opens' (the
// member is not needed, or counts as absent), or the refusal that the
// decryption documents for it.
const BASE64_REFUSAL = /^Base64 decoding expects a string$|base64|Base64|character|Invalid|invalid/;
function expectedOpening(member, value) {
  switch (member) {
    case 'format':
      return t('error.invalid');
    case 'salt':
    case 'iv':
      // the decoder's own error for anything that is not Base64 text; a text
      // that decodes gives a key or nonce that does not fit
      return typeof value === 'string' ? 'refused' : BASE64_REFUSAL;
    case 'keyLength':
      // only absence has a default; any other value fails in the library
      return 'refused';
    case 'ciphertext':
      return t('open.errorWrongPassword');
    case 'maxOpens':
      // counts as absent (unlimited), except a number or numeric text the
      // vault has reached: 12345 and 1e308 are limits not reached, -1 none
      return 'opens';
    case 'openCount':
      // a huge count reaches the vault's limit of 3 opens
      return numberMember(value) !== undefined && numberMember(value) >= 3 ? t('error.maxOpens') : 'opens';
    default:
      return 'opens';
  }
}

let base;
before(async () => {
  // as the page's start wires it: the engine's refusals in the UI language
  setMessageSource({ t, formatDate });
  const file = new File([CONTENT], 'report.txt', { type: 'text/plain' });
  base = {
    ...(await encryptVault(file, PASSWORD, { maxOpens: 3, expiresAt: '2026-06-02T00:00:00.000Z' })),
    displayName: 'Report',
    savedAt: '2026-06-01T10:00:00.000Z',
  };
});

// Every member a stored record carries: the document's, then the store's own.
const MEMBERS = [...VAULT_MEMBERS, ...APP_ONLY_MEMBERS];
const READ_BY_DECRYPTION = new Set([
  'format',
  'mimeType',
  'expiresAt',
  'maxOpens',
  'openCount',
  'keyLength',
  'salt',
  'iv',
  'ciphertext',
]);

function cases() {
  const out = [];
  for (const member of MEMBERS) {
    for (const [valueName, value] of WRONG_VALUES) out.push({ name: `${member} = ${valueName}`, member, value });
    out.push({ name: `${member} absent`, member, value: undefined, absent: true });
  }
  return out;
}

function malformed({ member, value, absent }) {
  const record = { ...base };
  if (absent) delete record[member];
  else record[member] = value;
  return record;
}

const isPlainText = (value) => typeof value === 'string';

test('each malformed record is read, drawn, searched and sorted without an exception', () => {
  const good = { ...base, id: 'zz-good', displayName: 'Good one' };
  for (const item of cases()) {
    const record = malformed(item);
    assert.ok(isPlainText(recordLabel(record)), item.name);
    assert.ok(
      [null, 'string', 'number'].includes(recordKey(record) === null ? null : typeof recordKey(record)),
      item.name,
    );
    for (const m of MEMBERS) {
      assert.ok(textMember(record[m]) === undefined || isPlainText(textMember(record[m])), `${item.name}: ${m}`);
      const n = numberMember(record[m]);
      assert.ok(n === undefined || Number.isFinite(n), `${item.name}: ${m} as a number`);
    }

    const card = cardContent(record, NOW);
    assert.ok(isPlainText(card.name) && isPlainText(card.title) && isPlainText(card.meta), item.name);
    assert.ok(card.name.length <= DISPLAY_MAX_CHARS + 1, `${item.name}: the drawn name is bounded`);
    assert.ok(card.meta.length < 400, `${item.name}: ${card.meta.length}`);
    for (const badge of card.badges)
      assert.ok(isPlainText(badge.label) && badge.label.length <= 64, `${item.name}: ${badge.label}`);

    const both = [good, record];
    for (const term of ['', 'o', 'GOOD', '1']) {
      const found = filterRecords(both, term);
      assert.ok(
        found.includes(good) === good.displayName.toLowerCase().includes(term.toLowerCase()),
        `${item.name}: search ${term}`,
      );
    }
    for (const mode of SORT_MODES) {
      const sorted = sortRecords(both, mode);
      assert.equal(sorted.length, 2, `${item.name}: ${mode}`);
      assert.ok(sorted.includes(good) && sorted.includes(record), `${item.name}: ${mode}`);
    }
  }
});

test('the wrong-typed members that hide names and sizes count as absent', () => {
  const rows = [
    [{ fileName: 12345, displayName: undefined }, ''],
    [{ fileName: 'a.txt', displayName: { toString: 0 } }, 'a.txt'],
    [{ fileName: ['x'], displayName: '' }, ''],
    [{ fileName: 'a.txt', displayName: 'Shown' }, 'Shown'],
  ];
  for (const [fields, label] of rows) assert.equal(recordLabel({ ...base, ...fields }), label, JSON.stringify(fields));
  assert.equal(cardContent({ ...base, size: { toString: 0 } }, NOW).meta.split(' · ')[0], '0 KB');
  assert.deepEqual(filterRecords([{ ...base, fileName: 12345, displayName: undefined }], '123'), []);
});

test('each malformed record, opened, gives the file or a documented refusal', async () => {
  for (const item of cases()) {
    if (!READ_BY_DECRYPTION.has(item.member)) continue;
    const record = malformed(item);
    const expected = item.absent ? null : expectedOpening(item.member, item.value);
    let outcome;
    try {
      const { fileBytes } = await decryptVault(record, PASSWORD, { now: NOW });
      outcome = new TextDecoder().decode(fileBytes) === CONTENT ? 'opens' : 'wrong content';
    } catch (error) {
      assert.ok(error instanceof Error, `${item.name}: ${error}`);
      assert.doesNotMatch(
        error.message,
        /primitive|is not a function|undefined is not|Cannot read/,
        `${item.name}: ${error.message}`,
      );
      outcome = error.message;
    }
    if (expected === null) continue; // absence has its own defaults, covered beside the engine
    if (expected === 'opens') assert.equal(outcome, 'opens', item.name);
    else if (expected === 'refused') assert.notEqual(outcome, 'opens', item.name);
    else if (expected instanceof RegExp) assert.match(outcome, expected, item.name);
    else assert.equal(outcome, expected, item.name);
  }
});
