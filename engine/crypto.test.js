import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  CHROMIUM_MAX_SEALED_BYTES,
  decryptVault,
  deriveKey,
  encryptVault,
  FIREFOX_MAX_SEALED_BYTES,
  maxSealedBytes,
  pageCanSeal,
  sealVault,
  VaultError,
} from './crypto.js';
import { Base64Text } from './base64-text.js';
import { aes192Backend, aesGcmSeal, forceAes192Backend } from './aes-gcm.js';
import { setMessageSource } from './messages.js';
import { referenceOpen, referenceSeal } from './fixtures/reference-vault.js';
import { patternBytes } from './fixtures/base64-cases.js';
import { VAULT_MEMBERS } from './fixtures/frozen-vaults.js';

const PASSWORD = 'correct horse';
const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

// The test's own words: "<language>:<key>", in a language it switches.
let language = 'it';
const words = (lang, key) => `${lang}:${key}`;
const setLanguage = (lang) => {
  language = lang;
};
setMessageSource({ t: (key) => words(language, key), formatDate: String });

afterEach(() => {
  setLanguage('it');
  forceAes192Backend(undefined);
});

const fileOf = (bytes, name = 'notes.txt', type = 'text/plain') => new File([bytes], name, { type });

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

// The same document with one bit of a Base64 member flipped.
function flipBit(doc, member, byteIndex, bit = 0) {
  const bytes = Buffer.from(doc[member], 'base64');
  const index = byteIndex < 0 ? bytes.length + byteIndex : byteIndex;
  bytes[index] ^= 1 << bit;
  return { ...doc, [member]: bytes.toString('base64') };
}

const wrongPassword = (lang = 'it') => ({
  name: 'VaultError',
  key: 'open.errorWrongPassword',
  message: words(lang, 'open.errorWrongPassword'),
});
const refusal = (key, lang = 'it') => ({ name: 'VaultError', key, message: words(lang, key) });

test('sealed vaults open with node:crypto, and node:crypto vaults open with the engine, at every key length', async () => {
  const bytes = patternBytes(70001);
  for (const backend of ['web-crypto', 'software']) {
    forceAes192Backend(backend);
    for (const keyLength of [128, 192, 256]) {
      const label = `${keyLength} bits, ${backend} for 192`;
      const doc = await encryptVault(fileOf(bytes), PASSWORD, { keyLength });
      assert.equal(doc.keyLength, keyLength, label);
      assert.deepEqual(new Uint8Array(referenceOpen(doc, PASSWORD)), bytes, label);

      const foreign = referenceSeal(bytes, PASSWORD, { keyLength });
      const { fileBytes } = await decryptVault(foreign, PASSWORD);
      assert.deepEqual(fileBytes, bytes, label);
    }
  }
});

test('a fresh document has the fifteen members in order and in their forms', async () => {
  const started = Date.now();
  const doc = await encryptVault(fileOf(new Uint8Array([1, 2, 3]), 'Relazione è.pdf', 'application/pdf'), PASSWORD, {
    keyLength: 128,
    expiresAt: '2030-01-01T00:00:00.000Z',
    maxOpens: 5,
  });
  assert.deepEqual(Object.keys(doc), VAULT_MEMBERS);
  assert.equal(doc.version, 1);
  assert.equal(doc.format, 'velmora-web');
  assert.equal(doc.algorithm, 'AES-GCM');
  assert.match(doc.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(doc.fileName, 'Relazione è.pdf');
  assert.equal(doc.mimeType, 'application/pdf');
  assert.equal(doc.size, 3);
  assert.match(doc.createdAt, TIMESTAMP);
  assert.ok(Date.parse(doc.createdAt) >= started && Date.parse(doc.createdAt) <= Date.now());
  assert.equal(doc.expiresAt, '2030-01-01T00:00:00.000Z');
  assert.equal(doc.maxOpens, 5);
  assert.equal(doc.openCount, 0);
  assert.match(doc.salt, /^[A-Za-z0-9+/]{22}==$/);
  assert.match(doc.iv, /^[A-Za-z0-9+/]{16}$/);
  assert.equal(Buffer.from(doc.ciphertext, 'base64').length, 3 + 16);
});

test('sealing options: defaults and what absent, empty or zero mean', async () => {
  const cases = [
    [undefined, { keyLength: 256, expiresAt: null, maxOpens: 0 }],
    [{}, { keyLength: 256, expiresAt: null, maxOpens: 0 }],
    [
      { keyLength: 0, expiresAt: '', maxOpens: 0 },
      { keyLength: 256, expiresAt: null, maxOpens: 0 },
    ],
    [
      { keyLength: 192, maxOpens: 10 },
      { keyLength: 192, expiresAt: null, maxOpens: 10 },
    ],
  ];
  for (const [options, expected] of cases) {
    const doc = await encryptVault(new Blob(['x']), PASSWORD, options);
    const { keyLength, expiresAt, maxOpens } = doc;
    assert.deepEqual({ keyLength, expiresAt, maxOpens }, expected, JSON.stringify(options));
    assert.ok('expiresAt' in doc);
    assert.equal(doc.mimeType, 'application/octet-stream', 'a file without a media type');
    assert.equal(Buffer.from(doc.ciphertext, 'base64').length, 1 + 16);
  }
});

test('an empty file seals to the tag alone and opens to an empty file', async () => {
  const doc = await encryptVault(fileOf(new Uint8Array(0), 'empty.txt', ''), PASSWORD);
  assert.equal(doc.size, 0);
  assert.equal(doc.ciphertext.length, 24);
  const { fileBytes, blob } = await decryptVault(doc, PASSWORD);
  assert.equal(fileBytes.length, 0);
  assert.equal(blob.size, 0);
});

test('sealing the same file twice gives different documents that both open', async () => {
  const file = fileOf(new TextEncoder().encode('same content'));
  const a = await encryptVault(file, PASSWORD);
  const b = await encryptVault(file, PASSWORD);
  for (const member of ['id', 'salt', 'iv', 'ciphertext']) assert.notEqual(a[member], b[member], member);
  for (const doc of [a, b]) {
    assert.equal(new TextDecoder().decode((await decryptVault(doc, PASSWORD)).fileBytes), 'same content');
  }
});

test("opening returns the bytes and a blob typed with the document's media type", async () => {
  const bytes = new TextEncoder().encode('{"a":1}');
  const doc = referenceSeal(bytes, PASSWORD, { mimeType: 'application/json' });
  const result = await decryptVault(doc, PASSWORD);
  assert.ok(result.fileBytes instanceof Uint8Array);
  assert.deepEqual(result.fileBytes, new Uint8Array(bytes));
  assert.equal(result.blob.type, 'application/json');
  assert.deepEqual(new Uint8Array(await result.blob.arrayBuffer()), new Uint8Array(bytes));

  const { mimeType, ...untyped } = doc;
  assert.equal((await decryptVault(untyped, PASSWORD)).blob.type, '');
});

test('the type given with the bytes is the one the Blob reports, for any media type', async () => {
  const bytes = new Uint8Array([1, 2, 3]);
  const sealed = referenceSeal(bytes, PASSWORD);
  for (const mimeType of [
    'text/plain',
    'Text/HTML; Charset=UTF-8',
    'image/svg+xml',
    'tèxt/plain',
    'a\u0007b',
    '',
    42,
    null,
    undefined,
  ]) {
    const result = await decryptVault({ ...sealed, mimeType }, PASSWORD);
    assert.equal(result.type, result.blob.type, JSON.stringify(mimeType));
    assert.equal(result.blob, result.blob, 'one Blob, made once');
  }
});

test('keyLength: only absence means 256', async () => {
  const bytes = new Uint8Array([9, 8, 7]);
  const { keyLength, ...without } = referenceSeal(bytes, PASSWORD, { keyLength: 256 });
  assert.deepEqual((await decryptVault(without, PASSWORD)).fileBytes, bytes);

  // A 128-bit vault that lost its keyLength is opened with a 256-bit key.
  const { keyLength: _, ...lost128 } = referenceSeal(bytes, PASSWORD, { keyLength: 128 });
  await assert.rejects(decryptVault(lost128, PASSWORD), wrongPassword());

  // Anything else present fails in key derivation with the library's own error.
  for (const bad of [null, 100, 512, '256', 256.5, 0]) {
    const doc = { ...referenceSeal(bytes, PASSWORD), keyLength: bad };
    await assert.rejects(decryptVault(doc, PASSWORD), (err) => {
      assert.ok(!(err instanceof VaultError), `keyLength ${JSON.stringify(bad)}: ${err.message}`);
      return true;
    });
  }
});

test('Base64 members with whitespace and without padding open', async () => {
  const bytes = patternBytes(1000);
  const doc = referenceSeal(bytes, PASSWORD);
  const loose = {
    ...doc,
    salt: ` ${doc.salt.replace(/=+$/, '')}\n`,
    iv: doc.iv.replace(/(.{4})/g, '$1 '),
    ciphertext: doc.ciphertext.replace(/(.{76})/g, '$1\r\n').replace(/=+$/, ''),
  };
  assert.notEqual(loose.ciphertext, doc.ciphertext);
  assert.deepEqual((await decryptVault(loose, PASSWORD)).fileBytes, bytes);
});

test('a ciphertext kept as a Blob of its text opens as the string does; a damaged one reads as a wrong password', async () => {
  const bytes = patternBytes(5000);
  const doc = referenceSeal(bytes, PASSWORD, { keyLength: 128 });
  const kept = { ...doc, ciphertext: new Blob([doc.ciphertext]) };
  assert.deepEqual((await decryptVault(kept, PASSWORD)).fileBytes, bytes);
  // The same Blob opens again: it is read afresh each time.
  assert.deepEqual((await decryptVault(kept, PASSWORD)).fileBytes, bytes);
  const escaped = { ...doc, ciphertext: new Blob([JSON.stringify(`"${doc.ciphertext}`).slice(1, -1)]) };
  await assert.rejects(decryptVault(escaped, PASSWORD), wrongPassword());
  await assert.rejects(decryptVault(kept, 'wrong password'), wrongPassword());
});

test('a flipped bit in the tag, the data, the iv or the salt reads as a wrong password', async () => {
  const doc = referenceSeal(patternBytes(64), PASSWORD, { keyLength: 192 });
  const damaged = [
    flipBit(doc, 'ciphertext', -1, 7),
    flipBit(doc, 'ciphertext', -16),
    flipBit(doc, 'ciphertext', 0),
    flipBit(doc, 'iv', 11),
    flipBit(doc, 'salt', 0, 3),
  ];
  for (const backend of ['web-crypto', 'software']) {
    forceAes192Backend(backend);
    for (const variant of damaged) await assert.rejects(decryptVault(variant, PASSWORD), wrongPassword());
  }
  await assert.rejects(decryptVault(doc, 'wrong password'), wrongPassword());
});

test('passwords are used exactly as typed, as UTF-8', async () => {
  const password = '  pässwörd é  ';
  const doc = await encryptVault(fileOf(new Uint8Array([1])), password, { keyLength: 128 });
  assert.deepEqual(new Uint8Array(referenceOpen(doc, password)), new Uint8Array([1]));
  assert.deepEqual((await decryptVault(doc, password)).fileBytes, new Uint8Array([1]));
  // Its NFD form is another way of typing the same password and opens it (password-forms.test.js).
  for (const other of [password.trim(), `${password} `, password.toUpperCase()]) {
    await assert.rejects(decryptVault(doc, other), wrongPassword(), JSON.stringify(other));
  }
});

test('opening refuses in order: format, expiry, open limit, then decoding and derivation', async () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  const good = referenceSeal(new Uint8Array([1, 2]), PASSWORD);
  const exhausted = { maxOpens: 3, openCount: 3 };
  const expired = { expiresAt: '2024-05-01T12:00:00.000Z' };
  const cases = [
    ['another format', { format: 'other', ...expired, ...exhausted }, refusal('error.invalid')],
    ['no format', { format: undefined }, refusal('error.invalid')],
    ['expired and exhausted', { ...expired, ...exhausted }, refusal('error.expired')],
    ['expiry equal to now', expired, refusal('error.expired')],
    [
      'expiry an hour ago, with a damaged salt',
      { expiresAt: '2024-05-01T11:00:00.000Z', salt: '!' },
      refusal('error.expired'),
    ],
    [
      'exhausted, with no salt and no key length',
      { ...exhausted, salt: undefined, keyLength: 7 },
      refusal('error.maxOpens'),
    ],
    ['more opens than allowed', { maxOpens: 1, openCount: 4 }, refusal('error.maxOpens')],
    ['no salt', { salt: undefined }, TypeError],
    ['salt not Base64', { salt: 'AA*A' }, (err) => !(err instanceof VaultError)],
    ['iv not Base64', { iv: 'A' }, (err) => !(err instanceof VaultError)],
    ['no ciphertext', { ciphertext: undefined }, wrongPassword()],
    ['ciphertext not Base64', { ciphertext: '@@@@' }, wrongPassword()],
    ['ciphertext shorter than the tag', { ciphertext: 'AAAAAAAAAAAAAAAAAAAA' }, wrongPassword()],
    ['iv of the wrong length', { iv: 'AAAA' }, wrongPassword()],
  ];
  for (const [label, change, expected] of cases) {
    const doc = JSON.parse(JSON.stringify({ ...good, ...change }));
    await assert.rejects(decryptVault(doc, PASSWORD, { now }), expected, label);
  }
});

test('rules that do not refuse: future, empty or unreadable expiry, open limits not reached', async () => {
  const now = Date.parse('2024-05-01T12:00:00.000Z');
  const good = referenceSeal(new Uint8Array([1, 2]), PASSWORD);
  const cases = [
    { expiresAt: '2024-05-01T12:00:00.001Z' },
    { expiresAt: '' },
    { expiresAt: 'not a date' },
    { expiresAt: null },
    { maxOpens: 3, openCount: 2 },
    { maxOpens: 0, openCount: 50 },
    { maxOpens: null, openCount: null },
    { maxOpens: undefined, openCount: undefined },
    { maxOpens: 1, openCount: undefined },
  ];
  for (const change of cases) {
    const doc = JSON.parse(JSON.stringify({ ...good, ...change }));
    assert.deepEqual(
      (await decryptVault(doc, PASSWORD, { now })).fileBytes,
      new Uint8Array([1, 2]),
      JSON.stringify(change),
    );
  }
});

test('refusals are worded in the language in force when they are raised', async () => {
  const doc = referenceSeal(new Uint8Array([1]), PASSWORD);
  for (const lang of ['en', 'it']) {
    setLanguage(lang);
    await assert.rejects(decryptVault({ ...doc, format: 'x' }, PASSWORD), refusal('error.invalid', lang));
    await assert.rejects(
      decryptVault({ ...doc, maxOpens: 1, openCount: 1 }, PASSWORD),
      refusal('error.maxOpens', lang),
    );
    await assert.rejects(decryptVault(doc, 'nope'), wrongPassword(lang));
  }
});

test('the document passed in is never changed, whether opening succeeds or fails', async () => {
  const doc = { ...referenceSeal(new Uint8Array([5, 6]), PASSWORD), maxOpens: 2, openCount: 1, extra: { x: [1] } };
  const text = JSON.stringify(doc);
  deepFreeze(doc);
  await decryptVault(doc, PASSWORD);
  await assert.rejects(decryptVault(doc, 'wrong'));
  await assert.rejects(decryptVault({ ...doc, openCount: 2 }, PASSWORD));
  assert.equal(JSON.stringify(doc), text);
});

test('deriveKey gives an AES-GCM key of the asked length from PBKDF2-SHA-256', async () => {
  const salt = new Uint8Array(16).fill(7);
  const iv = new Uint8Array(12).fill(1);
  const data = patternBytes(100);
  for (const backend of ['web-crypto', 'software']) {
    forceAes192Backend(backend);
    assert.equal(await aes192Backend(), backend);
    for (const keyLength of [128, 192, 256]) {
      const key = await deriveKey('pw', salt, keyLength);
      assert.equal(key.algorithm.name, 'AES-GCM');
      assert.equal(key.algorithm.length, keyLength);
      assert.equal(key.extractable, false);
      const sealed = await aesGcmSeal(key, iv, data);
      const reference = referenceSeal(data, 'pw', { keyLength, salt: Buffer.from(salt), iv: Buffer.from(iv) });
      assert.equal(Buffer.from(sealed).toString('base64'), reference.ciphertext, `${keyLength}, ${backend}`);
    }
  }
  assert.equal((await deriveKey('pw', salt)).algorithm.length, 256);
});

const FIREFOX = 'Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0';
const CHROMIUM =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/156.0.0.0 Safari/537.36';
const WEBKIT = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

test('each browser has the bound its one Web Crypto call takes; any other page the smaller', () => {
  assert.equal(maxSealedBytes(FIREFOX), FIREFOX_MAX_SEALED_BYTES);
  for (const agent of [CHROMIUM, WEBKIT, '']) assert.equal(maxSealedBytes(agent), CHROMIUM_MAX_SEALED_BYTES);
  // Below where each was seen to fail (Chromium's page is lost from 2 GiB - 2 MiB - 3 bytes in one call).
  assert.ok(CHROMIUM_MAX_SEALED_BYTES < 2 ** 31 - 2 ** 21 - 3);
  assert.ok(FIREFOX_MAX_SEALED_BYTES < 2 ** 31);
  const cases = [
    [CHROMIUM, CHROMIUM_MAX_SEALED_BYTES - 16, true],
    [CHROMIUM, CHROMIUM_MAX_SEALED_BYTES - 15, false],
    [FIREFOX, FIREFOX_MAX_SEALED_BYTES - 16, true],
    [FIREFOX, FIREFOX_MAX_SEALED_BYTES - 15, false],
  ];
  for (const [agent, size, fits] of cases) assert.equal(pageCanSeal(size, agent), fits, `${size} in ${agent}`);
});

// Past what one Web Crypto call takes here, the job is refused as too large
// before the key is derived: never as a wrong password, never with the
// browser's own words.
test('a file or vault past the one-call bound is refused as too large before any key is derived', async () => {
  const sealed = await encryptVault(new File(['x'], 'x.txt'), 'secret');
  let derived = 0;
  const subtle = globalThis.crypto.subtle;
  const importKey = subtle.importKey.bind(subtle);
  subtle.importKey = (...args) => {
    derived += 1;
    return importKey(...args);
  };
  try {
    const limit = maxSealedBytes() - 16; // file bytes that still fit with the tag
    // The fewest characters that decode to at least `bytes` (less the two of the last group's padding).
    const charsFor = (bytes) => Math.ceil(bytes / 3) * 4;
    const huge = (chars) => Base64Text.fromAscii({ length: chars });
    for (const chars of [charsFor(limit + 19), charsFor(2 ** 31)]) {
      await assert.rejects(decryptVault({ ...sealed, ciphertext: huge(chars) }, 'secret'), (error) => {
        assert.equal(error.key, 'error.tooLarge');
        return true;
      });
    }
    const bigFile = { size: limit + 1, name: 'big.bin', type: '', arrayBuffer: () => assert.fail('read') };
    await assert.rejects(sealVault(bigFile, 'secret'), (error) => error.key === 'error.tooLarge');
    assert.equal(derived, 0, 'no key was derived');
  } finally {
    subtle.importKey = importKey;
  }
});

// Within the bound a browser may still fail the call for want of memory:
// Firefox's UnknownError or a RangeError is told as too large, and only a tag
// that does not verify (OperationError) as a wrong password.
test('a decryption the browser cannot make is too large, not a wrong password', async () => {
  const sealed = await encryptVault(new File(['some bytes'], 'x.txt'), 'secret');
  const subtle = globalThis.crypto.subtle;
  const decrypt = subtle.decrypt;
  const refusals = [
    [new DOMException('The operation failed for an unknown transient reason', 'UnknownError'), 'error.tooLarge'],
    [new RangeError('The ArrayBuffer/ArrayBufferView size exceeds the supported range.'), 'error.tooLarge'],
    [new TypeError('ArrayBufferView branch of (ArrayBufferView or ArrayBuffer) is larger than 2 GB'), 'error.tooLarge'],
    [new DOMException('', 'OperationError'), 'open.errorWrongPassword'],
  ];
  try {
    for (const [refusal, key] of refusals) {
      subtle.decrypt = async () => {
        throw refusal;
      };
      await assert.rejects(decryptVault(sealed, 'secret'), (error) => {
        assert.equal(error.key, key, refusal.name);
        return true;
      });
    }
  } finally {
    subtle.decrypt = decrypt;
  }
  assert.equal(new TextDecoder().decode((await decryptVault(sealed, 'secret')).fileBytes), 'some bytes');
});
