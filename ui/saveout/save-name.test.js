import { test } from 'node:test';
import assert from 'node:assert/strict';
import { proposedSaveName, MAX_NAME_BYTES } from './save-name.js';

const bytes = (text) => new TextEncoder().encode(text).length;

test('proposed names carry no controls, no folder part and at most 255 bytes', () => {
  const cases = [
    ['plain', 'report.pdf', 'report.pdf'],
    ['blanks and accents stay', 'bilancio  2026 è.pdf.vault', 'bilancio  2026 è.pdf.vault'],
    ['right-to-left override', 'invoice\u202Efdp.exe', 'invoice_fdp.exe'],
    ['BEL ESC CR LF', 'a\u0007b\u001B\r\n.txt', 'a_b___.txt'],
    ['isolates and marks', '\u2066x\u2069\u200E\u061C', '_x___'],
    ['a folder part', '../etc/passwd', '.._etc_passwd'],
    ['exactly 255 bytes', `${'a'.repeat(251)}.pdf`, `${'a'.repeat(251)}.pdf`],
    ['long, extension kept', `${'a'.repeat(300)}.pdf`, `${'a'.repeat(251)}.pdf`],
    ['long two-byte letters, extension kept', `${'è'.repeat(200)}.vault`, `${'è'.repeat(124)}.vault`],
    ['long, no extension', 'b'.repeat(1000), 'b'.repeat(255)],
    ['long with an extension too long to be one', `${'c'.repeat(300)}.${'d'.repeat(40)}`, 'c'.repeat(255)],
    ['a blank left at the cut goes', `${'a'.repeat(250)}      x.pdf`, `${'a'.repeat(250)}.pdf`],
    ['a pair at the cut is not split', `${'a'.repeat(245)}😀😀.pdf`, `${'a'.repeat(245)}😀.pdf`],
    ['a number is no name', 12345, ''],
    ['an object is no name', { toString: 0 }, ''],
    ['empty', '', ''],
  ];
  for (const [name, value, proposed] of cases) {
    const got = proposedSaveName(value);
    assert.equal(got, proposed, name);
    assert.ok(bytes(got) <= MAX_NAME_BYTES, `${name}: ${bytes(got)} bytes`);
  }
});

test('a name of five million characters is proposed at once, cut', () => {
  const got = proposedSaveName(`${'n'.repeat(5_000_000)}.txt`);
  assert.equal(got, `${'n'.repeat(251)}.txt`);
});
