// The vault engine in WebKitGTK, the desktop app's engine, on a page of the
// private origin: its Web Crypto takes 192-bit AES keys, so all three key
// lengths run on the platform cipher and must interoperate with node:crypto.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { bundleEngine } from '../e2e/engine-page.mjs';
import { referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';
import { patternBytes } from '../../engine/fixtures/base64-cases.js';
import { makeUser, startTestHost } from './support/host.mjs';

const PASSWORD = '  clé secrète ';
const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');

let user;
let host;
// Runs `fn(arg)` in the page and returns its JSON result.
const inPage = (fn, arg) => host.eval(`return await (${fn})(${JSON.stringify(arg)});`);

before(async () => {
  user = await makeUser();
  host = await startTestHost(user);
  await host.open('/probe.html');
  await host.eval(`${await bundleEngine(['safari17'])}\nreturn true;`);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

test('WebKitGTK seals 192-bit vaults with its own Web Crypto, not the software cipher', async () => {
  const result = await inPage(async () => ({
    secure: window.isSecureContext,
    imported: await crypto.subtle.importKey('raw', new Uint8Array(24), 'AES-GCM', false, ['encrypt']).then(
      () => true,
      (e) => e.message,
    ),
    backend: await window.velmoraEngine.aes.aes192Backend(),
  }));
  assert.deepEqual(result, { secure: true, imported: true, backend: 'web-crypto' });
});

test('vaults sealed in WebKitGTK open with node:crypto at 128, 192 and 256 bits, and the reverse', async () => {
  const bytes = patternBytes(50001);
  for (const keyLength of [128, 192, 256]) {
    const doc = await inPage(
      async ({ data, keyLength, password }) => {
        const { crypto: engine, base64 } = window.velmoraEngine;
        const file = new File([base64.base64ToBytes(data)], 'data.bin', { type: 'application/x-test' });
        return engine.encryptVault(file, password, { keyLength });
      },
      { data: toBase64(bytes), keyLength, password: PASSWORD },
    );
    assert.equal(doc.keyLength, keyLength);
    assert.deepEqual(new Uint8Array(referenceOpen(doc, PASSWORD)), bytes, `sealed in WebKitGTK, ${keyLength} bits`);

    const opened = await inPage(
      async ({ doc, password }) => {
        const { crypto: engine, base64 } = window.velmoraEngine;
        return base64.bytesToBase64((await engine.decryptVault(doc, password)).fileBytes);
      },
      { doc: referenceSeal(bytes, PASSWORD, { keyLength }), password: PASSWORD },
    );
    assert.equal(opened, toBase64(bytes), `sealed with node:crypto, ${keyLength} bits`);
  }
});

test("for a fixed salt and nonce, both 192-bit ciphers give node:crypto's exact bytes", async () => {
  const salt = Buffer.alloc(16, 3);
  const iv = Buffer.alloc(12, 9);
  const data = patternBytes(4099);
  const expected = referenceSeal(data, 'pw', { keyLength: 192, salt, iv }).ciphertext;
  for (const backend of ['web-crypto', 'software']) {
    const sealed = await inPage(
      async ({ backend, salt, iv, data }) => {
        const { aes, base64 } = window.velmoraEngine;
        const b = base64.base64ToBytes;
        aes.forceAes192Backend(backend);
        try {
          const key = await aes.deriveAesKey('pw', b(salt), 192);
          return base64.bytesToBase64(await aes.aesGcmSeal(key, b(iv), b(data)));
        } finally {
          aes.forceAes192Backend(undefined);
        }
      },
      { backend, salt: toBase64(salt), iv: toBase64(iv), data: toBase64(data) },
    );
    assert.equal(sealed, expected, backend);
  }
});

test('in WebKitGTK a wrong password or a damaged vault gives the wrong-password message', async () => {
  const doc = referenceSeal(patternBytes(100), 'secret', { keyLength: 192 });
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
  const messages = await inPage(async (attempts) => {
    const { crypto: engine, i18n } = window.velmoraEngine;
    i18n.setLanguage('en');
    const out = [];
    for (const [doc, password] of attempts)
      out.push(
        await engine.decryptVault(doc, password).then(
          () => 'opened',
          (err) => err.message,
        ),
      );
    return out;
  }, attempts);
  assert.deepEqual(messages, Array(4).fill('Wrong password or corrupted file.'));
});
