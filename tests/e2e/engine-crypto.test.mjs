// The vault engine in Chromium: its Web Crypto refuses 192-bit AES keys, so
// 192-bit vaults go through the software cipher; every key length must still
// interoperate with node:crypto. Also the platform Base64 against the fallback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../support/browser.mjs';
import { startEnginePage } from './engine-page.mjs';
import { randomBytes } from 'node:crypto';
import { gcm } from '@noble/ciphers/aes.js';
import { referenceKey, referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';
import { patternBytes } from '../../engine/fixtures/base64-cases.js';

let server;
let browser;
let page;

before(async () => {
  server = await startEnginePage();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.velmoraEngine !== undefined);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');

test('Chromium refuses 192-bit AES keys in Web Crypto, so the engine seals them in software', async () => {
  const result = await page.evaluate(async () => {
    let refusal = null;
    try {
      await crypto.subtle.importKey('raw', new Uint8Array(24), 'AES-GCM', false, ['encrypt']);
    } catch (err) {
      refusal = err.message;
    }
    return { refusal, backend: await window.velmoraEngine.aes.aes192Backend() };
  });
  assert.match(result.refusal, /192-bit AES keys are not supported/);
  assert.equal(result.backend, 'software');
});

test('vaults sealed in Chromium open with node:crypto at every key length, and the reverse', async () => {
  const bytes = patternBytes(50001);
  for (const keyLength of [128, 192, 256]) {
    const doc = await page.evaluate(
      async ({ data, keyLength }) => {
        const { crypto: engine, base64 } = window.velmoraEngine;
        const file = new File([base64.base64ToBytes(data)], 'data.bin', { type: 'application/x-test' });
        return engine.encryptVault(file, '  clé secrète ', { keyLength });
      },
      { data: toBase64(bytes), keyLength },
    );
    assert.equal(doc.keyLength, keyLength);
    assert.equal(doc.mimeType, 'application/x-test');
    assert.deepEqual(new Uint8Array(referenceOpen(doc, '  clé secrète ')), bytes, `sealed in Chromium, ${keyLength}`);

    const foreign = referenceSeal(bytes, '  clé secrète ', { keyLength });
    if (keyLength === 256) delete foreign.keyLength;
    const opened = await page.evaluate(async (doc) => {
      const { crypto: engine, base64 } = window.velmoraEngine;
      const { fileBytes, blob } = await engine.decryptVault(doc, '  clé secrète ');
      return { data: base64.bytesToBase64(fileBytes), size: blob.size };
    }, foreign);
    assert.equal(opened.data, toBase64(bytes), `sealed with node:crypto, ${keyLength}`);
    assert.equal(opened.size, bytes.length);
  }
});

test('the software 192-bit cipher gives the bytes node:crypto gives for the same key, nonce and data', async () => {
  const salt = Buffer.alloc(16, 3);
  const iv = Buffer.alloc(12, 9);
  const data = patternBytes(4099);
  const sealed = await page.evaluate(
    async ({ salt, iv, data }) => {
      const { aes, base64 } = window.velmoraEngine;
      const b = base64.base64ToBytes;
      const key = await aes.deriveAesKey('pw', b(salt), 192);
      return base64.bytesToBase64(await aes.aesGcmSeal(key, b(iv), b(data)));
    },
    { salt: toBase64(salt), iv: toBase64(iv), data: toBase64(data) },
  );
  assert.equal(sealed, referenceSeal(data, 'pw', { keyLength: 192, salt, iv }).ciphertext);
});

test('in Chromium a damaged vault or a wrong password gives the wrong-password message', async () => {
  for (const keyLength of [192, 256]) {
    const doc = referenceSeal(patternBytes(100), 'secret', { keyLength });
    const flip = (member, index) => {
      const bytes = Buffer.from(doc[member], 'base64');
      bytes[index < 0 ? bytes.length + index : index] ^= 0x01;
      return { ...doc, [member]: bytes.toString('base64') };
    };
    const attempts = [
      [doc, 'Secret'],
      [flip('ciphertext', -1), 'secret'],
      [flip('iv', 0), 'secret'],
      [flip('salt', 15), 'secret'],
    ];
    const messages = await page.evaluate(async (attempts) => {
      const { crypto: engine, i18n } = window.velmoraEngine;
      i18n.setLanguage('en');
      const out = [];
      for (const [doc, password] of attempts) {
        out.push(
          await engine.decryptVault(doc, password).then(
            () => 'opened',
            (err) => err.message,
          ),
        );
      }
      i18n.setLanguage('it');
      return out;
    }, attempts);
    assert.deepEqual(messages, Array(4).fill('Wrong password or corrupted file.'), `${keyLength} bits`);
  }
});

// The format takes nonces of 1 to 128 bytes, as the host's opener does
// (host/core/vault/limits.h); Chromium's Web Crypto would take longer ones.
test('in Chromium nonces of 1 to 128 bytes open and longer ones are refused as damaged', async () => {
  const content = patternBytes(50);
  const docs = [1, 8, 12, 128, 129, 1024].map((length) => {
    const iv = randomBytes(length);
    if (length <= 128) return referenceSeal(content, 'secret', { iv });
    const doc = referenceSeal(content, 'secret');
    const sealed = gcm(referenceKey('secret', Buffer.from(doc.salt, 'base64'), 256), iv).encrypt(content);
    return { ...doc, iv: toBase64(iv), ciphertext: toBase64(sealed) };
  });
  const outcomes = await page.evaluate(async (docs) => {
    const { crypto: engine } = window.velmoraEngine;
    const out = [];
    for (const doc of docs) {
      out.push(
        await engine.decryptVault(doc, 'secret').then(
          () => 'opened',
          (err) => `${err.name}: ${err.message}`,
        ),
      );
    }
    return out;
  }, docs);
  const refused = 'TypeError: the nonce is longer than 128 bytes';
  assert.deepEqual(outcomes, ['opened', 'opened', 'opened', 'opened', refused, refused]);
});

test('the platform Base64 and the chunked fallback give identical results', async () => {
  const result = await page.evaluate(() => {
    const { base64, cases } = window.velmoraEngine;
    const outcome = (fn, input) => {
      try {
        return { bytes: Array.from(fn(input)) };
      } catch (err) {
        return { fails: err instanceof Error || err instanceof DOMException };
      }
    };
    const decode = cases.DECODE_CASES.map(([input, expected]) => ({
      input,
      expected,
      native: outcome(base64.decodeBase64Native, input),
      chunked: outcome(base64.decodeBase64Chunked, input),
    }));
    const nonText = cases.NON_TEXT_INPUTS.map((input) => ({
      native: outcome(base64.decodeBase64Native, input),
      chunked: outcome(base64.decodeBase64Chunked, input),
    }));
    const encode = cases.ENCODE_LENGTHS.map((length) => {
      const bytes = cases.patternBytes(length);
      return { length, same: base64.encodeBase64Native(bytes) === base64.encodeBase64Chunked(bytes) };
    });
    return { native: base64.nativeBase64, decode, nonText, encode };
  });
  assert.deepEqual(result.native, { encode: true, decode: true });
  for (const { input, expected, native, chunked } of result.decode) {
    const label = JSON.stringify(input);
    assert.deepEqual(native, chunked, label);
    assert.deepEqual(native, expected === null ? { fails: true } : { bytes: expected }, label);
  }
  for (const { native, chunked } of result.nonText)
    assert.deepEqual([native, chunked], [{ fails: true }, { fails: true }]);
  for (const { length, same } of result.encode) assert.ok(same, `length ${length}`);
});

test('a file of several megabytes seals and opens at 192 and 256 bits', async () => {
  const results = await page.evaluate(async () => {
    const { crypto: engine } = window.velmoraEngine;
    const size = 8 * 1024 * 1024 + 5;
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    const out = [];
    for (const keyLength of [192, 256]) {
      const doc = await engine.encryptVault(new File([bytes], 'big.bin'), 'password', { keyLength });
      const { fileBytes } = await engine.decryptVault(JSON.parse(JSON.stringify(doc)), 'password');
      let same = fileBytes.length === size;
      for (let i = 0; same && i < size; i++) same = fileBytes[i] === bytes[i];
      out.push({ keyLength, size: doc.size, same });
    }
    return out;
  });
  for (const { keyLength, size, same } of results) {
    assert.equal(size, 8 * 1024 * 1024 + 5);
    assert.ok(same, `${keyLength} bits`);
  }
});

test('a document whose ciphertext has 2^28 characters or more serialises without crashing the page', async () => {
  // The Base64 of a 200 MiB file; Chromium's JSON.stringify alone crashes on it.
  const result = await page.evaluate(async () => {
    const { format } = window.velmoraEngine;
    const ciphertext = new Uint8Array(200 * 1024 * 1024).toBase64();
    const doc = { format: 'velmora-web', id: 'big', fileName: 'big.bin', ciphertext };
    const blob = format.vaultBlob(doc);
    const head = await blob.slice(0, 100).text(); // the 70-character prefix and 30 of Base64
    const tail = await blob.slice(blob.size - 10).text();
    return {
      length: ciphertext.length,
      size: blob.size,
      type: blob.type,
      head,
      tail,
      ends: [ciphertext.slice(0, 30), ciphertext.slice(-8)],
    };
  });
  assert.ok(result.length >= 2 ** 28);
  const prefix = '{"format":"velmora-web","id":"big","fileName":"big.bin","ciphertext":"';
  assert.equal(result.size, prefix.length + result.length + 2);
  assert.equal(result.type, 'application/json');
  assert.equal(result.head, prefix + result.ends[0]);
  assert.equal(result.tail, `${result.ends[1]}"}`);
});
