// PBKDF2 key derivation and AES-GCM sealing over Web Crypto, with one
// exception: a Web Crypto that refuses 192-bit AES keys (Chromium does) gets
// its 24 key bytes from PBKDF2 deriveBits and seals with @noble/ciphers'
// AES-GCM instead. Both give the same bytes for the same key, nonce and data.

export const PBKDF2_ITERATIONS = 250000;
export const PBKDF2_HASH = 'SHA-256';
export const TAG_BYTES = 16;
export const AES_KEY_LENGTHS = Object.freeze([128, 192, 256]);

const subtle = () => globalThis.crypto.subtle;
const encoder = new TextEncoder();

// @noble/ciphers builds its AES tables as soon as its module runs, several
// milliseconds of every page start; only the software path needs them, so the
// module is loaded (and, in the bundled page, initialised) on first use.
let softwareGcm;
const loadSoftwareGcm = () => (softwareGcm ??= import('@noble/ciphers/aes.js').then((module) => module.gcm));

// A derived 192-bit key held for the software cipher. Shaped like a CryptoKey
// for whoever inspects it; its bytes stay private to this module.
class SoftwareAesKey {
  #bytes;
  #gcm;
  constructor(bytes, gcm) {
    this.#bytes = bytes;
    this.#gcm = gcm;
    Object.freeze(this);
  }
  get type() {
    return 'secret';
  }
  get extractable() {
    return false;
  }
  get algorithm() {
    return { name: 'AES-GCM', length: this.#bytes.length * 8 };
  }
  get usages() {
    return ['encrypt', 'decrypt'];
  }
  seal(iv, bytes) {
    return this.#gcm(this.#bytes, iv).encrypt(bytes);
  }
  open(iv, bytes) {
    return this.#gcm(this.#bytes, iv).decrypt(bytes);
  }
}

let webCrypto192;
let forcedBackend;

// Asked once per page: does this Web Crypto take a 192-bit AES-GCM key?
function webCryptoAccepts192() {
  webCrypto192 ??= subtle()
    .importKey('raw', new Uint8Array(24), { name: 'AES-GCM' }, false, ['encrypt'])
    .then(
      () => true,
      () => false,
    );
  return webCrypto192;
}

// Which cipher seals 192-bit vaults here: "web-crypto" or "software".
export async function aes192Backend() {
  if (forcedBackend) return forcedBackend;
  return (await webCryptoAccepts192()) ? 'web-crypto' : 'software';
}

// Lets tests run the software cipher where Web Crypto would accept the key.
// Pass undefined to return to the detected backend.
export function forceAes192Backend(name) {
  if (name !== undefined && name !== 'web-crypto' && name !== 'software') {
    throw new RangeError(`unknown AES-192 backend: ${name}`);
  }
  forcedBackend = name;
}

// Any key length other than exactly 128, 192 or 256 must fail in the library:
// Web IDL would otherwise turn "256" or 256.4 into 256. Such values are handed
// on as 0, which every Web Crypto refuses with its own error.
function lengthForLibrary(keyLength) {
  return AES_KEY_LENGTHS.includes(keyLength) ? keyLength : 0;
}

export async function deriveAesKey(password, salt, keyLength) {
  const material = await subtle().importKey('raw', encoder.encode(password), 'PBKDF2', false, [
    'deriveBits',
    'deriveKey',
  ]);
  const params = { name: 'PBKDF2', hash: PBKDF2_HASH, salt, iterations: PBKDF2_ITERATIONS };
  if (keyLength === 192 && (await aes192Backend()) === 'software') {
    const [gcm, bits] = await Promise.all([loadSoftwareGcm(), subtle().deriveBits(params, material, 192)]);
    return new SoftwareAesKey(new Uint8Array(bits), gcm);
  }
  return subtle().deriveKey(params, material, { name: 'AES-GCM', length: lengthForLibrary(keyLength) }, false, [
    'encrypt',
    'decrypt',
  ]);
}

// Encrypted bytes followed by the 16-byte tag; no additional authenticated data.
export async function aesGcmSeal(key, iv, bytes) {
  if (key instanceof SoftwareAesKey) return key.seal(iv, bytes);
  return new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, bytes));
}

export async function aesGcmOpen(key, iv, sealed) {
  if (key instanceof SoftwareAesKey) return key.open(iv, sealed);
  return new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, sealed));
}
