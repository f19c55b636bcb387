import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_OUTSIDE_BYTES, pageCanOpen, readVaultBytes } from './vault-reader.js';
import { Base64Text, PIECE_BYTES } from './base64-text.js';
import { CHROMIUM_MAX_SEALED_BYTES, decryptVault, FIREFOX_MAX_SEALED_BYTES, sealVault } from './crypto.js';
import { serializeVaultBytes, vaultBlob } from './vault-format.js';
import { referenceSeal } from './fixtures/reference-vault.js';
import { patternBytes } from './fixtures/base64-cases.js';

const PASSWORD = 'correct horse';
const utf8 = (text) => new TextEncoder().encode(text);
const blobBytes = async (blob) => new Uint8Array(await blob.arrayBuffer());

// The document with a Base64Text ciphertext turned into the string JSON.parse gives.
function asParsed(doc) {
  if (doc === null || typeof doc !== 'object' || Array.isArray(doc)) return doc;
  const plain = {};
  for (const [key, value] of Object.entries(doc)) {
    Object.defineProperty(plain, key, {
      value: value instanceof Base64Text ? value.toString() : value,
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
  return plain;
}

// What today's reader does: the whole file as text, then JSON.parse.
const wholeRead = (bytes) => JSON.parse(new TextDecoder().decode(bytes));

function sameOutcome(bytes, label) {
  let expected;
  try {
    expected = wholeRead(bytes);
  } catch (error) {
    assert.throws(
      () => readVaultBytes(bytes, { pieceBytes: 3 }),
      SyntaxError,
      `${label}: refused as by JSON.parse (${error.message})`,
    );
    return null;
  }
  for (const pieceBytes of [3, PIECE_BYTES]) {
    const read = readVaultBytes(bytes, { pieceBytes });
    assert.deepEqual(asParsed(read), expected, label);
    if (expected && typeof expected === 'object')
      assert.deepEqual(Object.keys(read), Object.keys(expected), `${label}: order`);
  }
  return readVaultBytes(bytes);
}

const sample = referenceSeal(patternBytes(40), PASSWORD, { fileName: 'nötes €.txt' });
const compact = JSON.stringify(sample);

test('written vaults read back to the same document and the same bytes, at sizes across piece boundaries', async () => {
  // The sealed bytes are the file plus a 16-byte tag; pieces of 6 bytes
  // are crossed by the small sizes, the real pieces by the large ones.
  const cases = [
    ...[0, 1, 2, 3, 4, 5, 6, 7, 8].map((size) => [size, 6]),
    ...[PIECE_BYTES - 17, PIECE_BYTES - 16, PIECE_BYTES - 15].map((size) => [size, PIECE_BYTES]),
  ];
  for (const [size, pieceBytes] of cases) {
    const bytes = patternBytes(size);
    const doc = await sealVault(new File([bytes], 'a.bin'), PASSWORD, { pieceBytes });
    const piecewise = await blobBytes(vaultBlob(doc));
    const whole = utf8(JSON.stringify({ ...doc, ciphertext: doc.ciphertext.toString() }));
    assert.deepEqual(piecewise, whole, `${size} bytes: piecewise text equals the whole-string text`);
    assert.deepEqual(serializeVaultBytes(doc), whole, `${size} bytes`);

    const read = readVaultBytes(piecewise, { pieceBytes });
    assert.ok(read.ciphertext instanceof Base64Text, `${size} bytes`);
    assert.deepEqual(await blobBytes(vaultBlob(read)), piecewise, `${size} bytes written again`);
    assert.deepEqual((await decryptVault(read, PASSWORD)).fileBytes, bytes, `${size} bytes opened`);
  }
});

test('the reader takes what JSON.parse takes and gives the same document', () => {
  const { ciphertext, ...head } = sample;
  const spaced = JSON.stringify(sample, null, '\t').replaceAll('\n', '\r\n');
  const cases = [
    ['compact', compact],
    ['with a byte-order mark', `\ufeff${compact}`],
    ['indented, CRLF, surrounding whitespace', ` \n${spaced}\n\t `],
    ['ciphertext first', JSON.stringify({ ciphertext, ...head })],
    ['ciphertext twice: last value, first place', `{"ciphertext":"QUJD",${compact.slice(1)}`],
    [
      'escaped ciphertext',
      compact.replace(`"ciphertext":"${ciphertext}"`, `"ciphertext":"\\u0041${ciphertext.slice(1)}\\n"`),
    ],
    ['spaces inside the ciphertext', compact.replace(ciphertext, ciphertext.replace(/(.{5})/g, '$1 '))],
    ['non-text ciphertext', JSON.stringify({ ...sample, ciphertext: 12 })],
    ['nested unknown members', JSON.stringify({ ...sample, extra: { a: [1, { b: '}]' }], c: '\\"' } })],
    ['numbers and literals', JSON.stringify({ ...sample, a: -0, b: 1e300, c: true, d: false, e: null, f: 0.5 })],
    ['a __proto__ member', `{"__proto__":{"x":1},${compact.slice(1)}`],
    ['integer-like names', `{"b":1,"2":2,"1":3,${compact.slice(1)}`],
    ['invalid UTF-8 in a name', '{"fileName":"a\xff\xfeb","ciphertext":"QQ=="}'],
    ['empty object', '{}'],
    ['empty object with space', '{ }'],
    ['top-level array', `[${compact}]`],
    ['top-level string', '"QUJD"'],
    ['top-level number', ' 42 '],
    ['empty file', ''],
    ['only whitespace', ' \n'],
    ['trailing comma', `${compact.slice(0, -1)},}`],
    ['trailing text', `${compact}x`],
    ['two documents', `${compact}${compact}`],
    ['single quotes', compact.replace('"format"', "'format'")],
    ['unquoted name', compact.replace('"format"', 'format')],
    ['missing colon', compact.replace('"format":', '"format" ')],
    ['missing comma', compact.replace(',"format"', ' "format"')],
    ['bad literal', compact.replace('"expiresAt":null', '"expiresAt":nul')],
    ['bad number', compact.replace('"openCount":0', '"openCount":01')],
    ['bad escape', compact.replace(`"ciphertext":"`, `"ciphertext":"\\x`)],
    ['raw tab in the ciphertext', compact.replace(`"ciphertext":"`, `"ciphertext":"\t`)],
    ['raw newline in a name', compact.replace('"format"', '"for\nmat"')],
    ['unbalanced nesting', compact.replace('"expiresAt":null', '"expiresAt":[1}')],
    ['byte-order mark twice', `\ufeff\ufeff${compact}`],
  ];
  for (const [label, text] of cases) sameOutcome(Buffer.from(text, label.includes('UTF-8') ? 'latin1' : 'utf8'), label);
});

test('every truncation of a vault is refused, as JSON.parse refuses it', () => {
  const bytes = utf8(compact);
  for (let length = 0; length < bytes.length; length++) {
    assert.throws(
      () => readVaultBytes(bytes.subarray(0, length), { pieceBytes: 3 }),
      SyntaxError,
      `first ${length} bytes`,
    );
  }
  assert.deepEqual(asParsed(readVaultBytes(bytes)), sample);
});

test('a ciphertext that is not Base64 reads, and is refused only when opened, as a wrong password', async () => {
  for (const bad of ['QUJD*', 'Q', 'QQ==QQ==']) {
    const doc = readVaultBytes(utf8(JSON.stringify({ ...sample, ciphertext: bad })));
    await assert.rejects(decryptVault(doc, PASSWORD), { name: 'VaultError', key: 'open.errorWrongPassword' }, bad);
  }
});

// A .vault is weighed by its size alone: all but MAX_OUTSIDE_BYTES of it is
// ciphertext text, four characters to at least three bytes.
test('a vault file is too large for the page once its text alone decodes past the bound', () => {
  const FIREFOX = 'Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0';
  // The largest file whose least sealed bytes stay within `bound`.
  const largest = (bound) => MAX_OUTSIDE_BYTES + Math.floor((bound + 2) / 3) * 4 + 3;
  for (const [bound, agent] of [
    [CHROMIUM_MAX_SEALED_BYTES, ''],
    [FIREFOX_MAX_SEALED_BYTES, FIREFOX],
  ]) {
    assert.equal(pageCanOpen(largest(bound), agent), true);
    assert.equal(pageCanOpen(largest(bound) + 1, agent), false);
  }
  assert.equal(pageCanOpen(0), true);
  assert.equal(pageCanOpen(MAX_OUTSIDE_BYTES + 100), true);
});
