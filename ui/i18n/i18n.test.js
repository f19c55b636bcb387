import { test } from 'node:test';
import assert from 'node:assert/strict';
import { t, tLang, getLanguage, setLanguage, applyLanguage, onLanguageApplied, fillPlaceholders } from './i18n.js';

test('lookup: the language text, else Italian, else the key itself', () => {
  const cases = [
    ['en', 'open.button', 'Open vault'],
    ['it', 'open.button', 'Apri vault'],
    ['it', 'recents.title', 'recents.title'], // Italian lacks it and nothing falls back further
    ['en', 'recents.title', 'Recent vaults'],
    ['de', 'open.button', 'Apri vault'], // unknown language
    ['', 'status.ready', 'Pronto'],
    ['__proto__', 'status.ready', 'Pronto'],
    ['en', 'no.such.key', 'no.such.key'],
    ['en', 'toString', 'toString'], // inherited names are not table entries
    ['en', 'constructor', 'constructor'],
  ];
  for (const [lang, key, expected] of cases) {
    assert.equal(tLang(lang, key), expected, `${lang} ${key}`);
  }
});

test('t follows the language set in memory and keeps unknown codes as given', () => {
  const before = getLanguage();
  try {
    assert.equal(before, 'it');
    setLanguage('en');
    assert.equal(t('status.done'), 'Completed');
    setLanguage('fr');
    assert.equal(getLanguage(), 'fr');
    assert.equal(t('status.done'), 'Completato');
  } finally {
    setLanguage(before);
  }
});

test('placeholders are filled once; inserted text is never reinterpreted', () => {
  const cases = [
    // [template, values, expected]
    ['Renamed {old} to {new}', { old: 'a{new}b', new: 'c' }, 'Renamed a{new}b to c'],
    ['Renamed {old} to {new}', { new: '{old}', old: 'x' }, 'Renamed x to {old}'],
    ['Opened vault {file}', { file: 'pay$&.txt' }, 'Opened vault pay$&.txt'],
    ['Opened vault {file}', { file: "a$$b$1$`$'.pdf" }, "Opened vault a$$b$1$`$'.pdf"],
    ['{file} and {file}', { file: 'x' }, 'x and x'],
    ['{n} opens left', { n: 3 }, '3 opens left'],
    ['{n} opens left', { n: 0 }, '0 opens left'],
    ['{n} opens left', {}, '{n} opens left'], // no value: placeholder stays
    ['{n} opens left', undefined, '{n} opens left'],
    ['{n} opens left', { file: 'x' }, '{n} opens left'], // unused value changes nothing
    ['Vault: {file}', { file: '' }, 'Vault: '],
    ['Vault: {file}', { file: '<b>x</b>' }, 'Vault: <b>x</b>'],
    ['{a}{b}', { a: '{', b: 'b}' }, '{b}'],
  ];
  for (const [template, values, expected] of cases) {
    assert.equal(fillPlaceholders(template, values), expected, `${template} ${JSON.stringify(values)}`);
  }
});

test('lookups with values use the table texts', () => {
  assert.equal(tLang('it', 'activity.renamed', { old: '{new}$&', new: '$$' }), 'Rinominato {new}$& in $$');
  assert.equal(tLang('en', 'fm.importSuccess', { n: 12 }), '12 vaults imported into the file manager.');
  assert.equal(tLang('xx', 'unlock.text', { file: 'report.pdf' }), 'Vault: report.pdf');
});

test('a count picks the plural form of the language, the general text where the table has no other', () => {
  const cases = [
    ['it', 'fm.opensLeft', 1, '1 apertura rimasta'],
    ['it', 'fm.opensLeft', 0, '0 aperture rimaste'],
    ['it', 'fm.opensLeft', 2, '2 aperture rimaste'],
    ['en', 'fm.opensLeft', 1, '1 open left'],
    ['en', 'fm.opensLeft', 0, '0 opens left'],
    ['en', 'fm.opensLeft', 1.5, '1.5 opens left'],
    ['it', 'fm.importSuccess', 1, '1 vault importato nel file manager.'],
    ['it', 'fm.importSuccess', 21, '21 vault importati nel file manager.'],
    ['en', 'fm.importSuccess', 1, '1 vault imported into the file manager.'],
    ['en', 'fm.importSuccess', 1000000, '1000000 vaults imported into the file manager.'],
    // An unknown language takes Italian's texts and Italian's rules.
    ['xx', 'fm.opensLeft', 1, '1 apertura rimasta'],
  ];
  for (const [lang, key, n, expected] of cases) assert.equal(tLang(lang, key, { n }), expected, `${lang} ${key} ${n}`);
  // A count given as text is a text: the general form.
  assert.equal(tLang('en', 'fm.opensLeft', { n: '1' }), '1 opens left');
});

test('the language pass runs registered redraws in order, isolates failures and can unregister', () => {
  const calls = [];
  const remove = [
    onLanguageApplied(() => calls.push('first')),
    onLanguageApplied(() => {
      calls.push('broken');
      throw new Error('redraw failed');
    }),
    onLanguageApplied(() => calls.push('third')),
  ];
  try {
    assert.throws(() => applyLanguage(), /redraw failed/);
    assert.deepEqual(calls, ['first', 'broken', 'third']);
    remove[1]();
    calls.length = 0;
    applyLanguage();
    assert.deepEqual(calls, ['first', 'third']);
  } finally {
    remove.forEach((fn) => fn());
  }
  calls.length = 0;
  applyLanguage();
  assert.deepEqual(calls, []);
});

test("the desktop's words replace the table's only in the desktop app, in the language in force", async () => {
  const { useDesktopWords, tLang: lookup } = await import('./i18n.js');
  try {
    useDesktopWords(true);
    assert.match(lookup('en', 'open.subtitle'), /^Choose the \.vault file/);
    assert.match(lookup('it', 'open.subtitle'), /^Scegli il file \.vault/);
    // Texts without a desktop form stay the table's.
    assert.equal(lookup('en', 'open.title'), 'Open a vault');
  } finally {
    useDesktopWords(false);
  }
  assert.match(lookup('en', 'open.subtitle'), /^Upload the \.vault file/);
});
