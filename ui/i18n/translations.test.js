import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TRANSLATIONS, DESKTOP_TRANSLATIONS } from './translations.js';

const itKeys = Object.keys(TRANSLATIONS.it);
const enKeys = Object.keys(TRANSLATIONS.en);
const placeholdersOf = (text) => (text.match(/\{[a-z]+\}/g) ?? []).sort();

// The product's 144 keys, plus six that name controls without a visible text
// of their own (tooltips and accessible names) so that they follow the language,
// plus four for an open whose save failed and a vault store that stopped
// answering, plus seven the desktop app says about files and links it was handed,
// plus five for large jobs (memory, cancel, a vault the store could not keep),
// plus six for the host's own seal and open (where the file went, a vault the
// store could not keep, a full disk, no private file, another failure of the
// host's job),
// plus five for a file saved through the browser's save picker,
// plus two singular forms of counts and two that say the rules are this app's,
// plus sixteen that name the parts and buttons of the expiry control; less
// app.version, which the build writes with the program's version;
// plus seven for Create's passphrase generator and seventeen for its time to crack;
// plus the path the host saved to and the recap's warning that it holds the password;
// plus two that tell a screen reader a File manager card's place in the list.
const PLURAL_KEYS = ['fm.opensLeft.one', 'fm.importSuccess.one'];
const LOCAL_RULE_KEYS = ['rules.localBadge', 'rules.localNote'];
const DESKTOP_SAVE_KEYS = ['save.savedTo', 'pdf.passwordWarning'];
const NAMING_KEYS = ['nav.label', 'nav.views', 'theme.toggle', 'field.reveal', 'fm.sort', 'fm.menu'];
const CARD_PLACE_KEYS = ['fm.cardPosition', 'fm.cardNumber'];
const NAMED_FILE_KEYS = [
  'named.missing',
  'named.folder',
  'named.unreadable',
  'named.notAFile',
  'named.notLocal',
  'named.link',
  'named.readFailed',
];
const LARGE_JOB_KEYS = ['error.tooLarge', 'workflow.cancel', 'workflow.cancelled', 'create.notKept', 'open.notKept'];
const PICKER_SAVE_KEYS = [
  'save.saved',
  'save.savedMessage',
  'save.pickerFailed',
  'save.readFailed',
  'save.writeFailed',
];
const PASSPHRASE_KEYS = [
  'passphrase.generate',
  'passphrase.words',
  'passphrase.copy',
  'passphrase.use',
  'passphrase.copied',
  'passphrase.copyFailed',
  'passphrase.bits',
];
const CRACK_TIME_UNITS = ['seconds', 'minutes', 'hours', 'days', 'months', 'years', 'centuries'];
const CRACK_TIME_KEYS = [
  'strength.sentence',
  'strength.instant',
  ...['second', 'minute', 'hour', 'day', 'month', 'year', 'century'].map((unit) => `strength.${unit}`),
  ...CRACK_TIME_UNITS.map((unit) => `strength.${unit}`),
  'strength.forever',
];
const NATIVE_JOB_KEYS = [
  'create.keptOnDisk',
  'open.savedTo',
  'open.notKeptOnDisk',
  'store.noRoomOnDisk',
  'create.noRoomKeptOnDisk',
  'open.binarySaved',
  'error.noSpace',
  'error.noPrivateFile',
  'error.hostFailed',
];

test('Italian holds 233 keys; English the same ones plus recents.title', () => {
  assert.equal(itKeys.length, 233);
  assert.equal(enKeys.length, 234);
  for (const key of NAMED_FILE_KEYS) assert.ok(Object.hasOwn(TRANSLATIONS.it, key), key);
  for (const key of [
    ...NAMING_KEYS,
    ...CARD_PLACE_KEYS,
    ...LARGE_JOB_KEYS,
    ...NATIVE_JOB_KEYS,
    ...PICKER_SAVE_KEYS,
    ...PASSPHRASE_KEYS,
    ...CRACK_TIME_KEYS,
    ...PLURAL_KEYS,
    ...LOCAL_RULE_KEYS,
    ...DESKTOP_SAVE_KEYS,
    'window.minimize',
    'window.maximize',
    'window.close',
  ])
    assert.ok(Object.hasOwn(TRANSLATIONS.it, key), key);
  assert.deepEqual(
    enKeys.filter((k) => !Object.hasOwn(TRANSLATIONS.it, k)),
    ['recents.title'],
  );
  assert.deepEqual(
    itKeys.filter((k) => !Object.hasOwn(TRANSLATIONS.en, k)),
    [],
  );
});

test("the desktop's words replace texts of the table, in both languages, with the same placeholders", () => {
  assert.deepEqual(Object.keys(DESKTOP_TRANSLATIONS).sort(), ['en', 'it']);
  assert.deepEqual(Object.keys(DESKTOP_TRANSLATIONS.it).sort(), Object.keys(DESKTOP_TRANSLATIONS.en).sort());
  for (const [lang, table] of Object.entries(DESKTOP_TRANSLATIONS)) {
    for (const [key, text] of Object.entries(table)) {
      assert.ok(Object.hasOwn(TRANSLATIONS[lang], key), `${lang} ${key} replaces nothing`);
      assert.deepEqual(placeholdersOf(text), placeholdersOf(TRANSLATIONS[lang][key]), `${lang} ${key}`);
      assert.doesNotMatch(text, /browser|scheda|\btab\b|upload|download|scaric|carica/i, `${lang} ${key}`);
    }
  }
});

test('keys are dotted, area first, and every text is a trimmed non-empty string', () => {
  for (const [lang, table] of Object.entries(TRANSLATIONS)) {
    for (const [key, text] of Object.entries(table)) {
      // A count's form for a plural category other than the general one: key.one, key.few...
      assert.match(key, /^[a-z]+\.[A-Za-z0-9]+(\.(zero|one|two|few|many))?$/, `${lang} ${key}`);
      assert.equal(typeof text, 'string', `${lang} ${key}`);
      assert.ok(text.length > 0 && text === text.trim(), `${lang} ${key}: ${JSON.stringify(text)}`);
      assert.doesNotMatch(text, /[<>]|^"|"$/, `${lang} ${key} looks like markup or kept its quotes`);
    }
  }
});

test('both languages carry the same placeholders, only on the keys filled with values', () => {
  const expected = {
    'unlock.text': ['{file}'],
    'fm.opensLeft': ['{n}'],
    'fm.importSuccess': ['{n}'],
    'fm.opensLeft.one': ['{n}'],
    'fm.importSuccess.one': ['{n}'],
    'fm.openNotSaved': ['{file}'],
    'activity.created': ['{file}'],
    'activity.opened': ['{file}'],
    'activity.imported': ['{file}'],
    'activity.deleted': ['{file}'],
    'activity.renamed': ['{new}', '{old}'],
    'create.keptOnDisk': ['{path}'],
    'create.noRoomKeptOnDisk': ['{path}'],
    'store.noRoomOnDisk': ['{free}', '{margin}', '{needed}'],
    'open.savedTo': ['{path}'],
    'save.saved': ['{name}'],
    'save.savedMessage': ['{name}'],
    'save.savedTo': ['{path}'],
    'save.pickerFailed': ['{reason}'],
    'save.writeFailed': ['{reason}'],
    ...Object.fromEntries(NAMED_FILE_KEYS.map((key) => [key, ['{name}']])),
    'passphrase.bits': ['{n}'],
    'fm.cardPosition': ['{n}', '{total}'],
    'fm.cardNumber': ['{n}'],
    'strength.sentence': ['{iterations}', '{owasp}', '{rate}', '{time}'],
    ...Object.fromEntries(CRACK_TIME_UNITS.map((unit) => [`strength.${unit}`, ['{n}']])),
  };
  for (const key of itKeys) {
    const want = expected[key] ?? [];
    assert.deepEqual(placeholdersOf(TRANSLATIONS.it[key]), want, `it ${key}`);
    assert.deepEqual(placeholdersOf(TRANSLATIONS.en[key]), want, `en ${key}`);
  }
});
