// Sealing a file into a vault document and opening it again.
import { base64ToBytes, bytesToBase64 } from './base64.js';
import { Base64Text, decodeMember } from './base64-text.js';
import { aesGcmOpen, aesGcmSeal, deriveAesKey, TAG_BYTES } from './aes-gcm.js';
import { countOpen, isExhausted, isExpired } from './expiry.js';
import { t } from './messages.js';
import { otherPasswordForms } from './password-forms.js';
import { DEFAULT_MIME_TYPE, newVaultId, nowIso, VAULT_ALGORITHM, VAULT_FORMAT, VAULT_VERSION } from './vault-format.js';

export const SALT_BYTES = 16;
export const IV_BYTES = 12;
export const DEFAULT_KEY_LENGTH = 256;
export const MAX_NONCE_BYTES = 128;

// A refusal to open a vault. The message is translated when the error is
// raised; `key` names the translation for callers that need to tell them apart.
export class VaultError extends Error {
  constructor(key) {
    super(t(key));
    this.name = 'VaultError';
    this.key = key;
  }
}

// The AES key for a password (UTF-8, exactly as typed) and salt: PBKDF2 with
// HMAC-SHA-256, 250000 iterations, keyLength/8 bytes.
export function deriveKey(password, saltBytes, keyLength = DEFAULT_KEY_LENGTH) {
  return deriveAesKey(password, saltBytes, keyLength);
}

function randomBytes(length) {
  return globalThis.crypto.getRandomValues(new Uint8Array(length));
}

// The most bytes sealed (the file's bytes and the 16-byte tag) one Web Crypto
// call takes, as measured (bench/browser-limits, docs/platform-notes.md).
// Chromium's renderer ends (the page is lost, nothing can catch it) for a
// call of 2 GiB - 2 MiB - 3 sealed bytes or more (a file of 16 fewer to
// encrypt), and throws a RangeError for a file of 2 GiB - 1 MiB - 17 bytes
// and more: its bound keeps 1 MiB below the loss. Firefox decrypts
// at most 2 GiB - 17 bytes (and seals at most 2 GiB - 1); past that it fails
// with an "unknown transient" UnknownError, and from 2 GiB it refuses with
// its own English words. Any other page (WebKit's, in the desktop app) takes
// the smaller bound. Past it a job is too large for this page (the desktop
// app seals and opens natively), which is said before the file is read.
export const CHROMIUM_MAX_SEALED_BYTES = 2045 * 1024 * 1024;
export const FIREFOX_MAX_SEALED_BYTES = 2 ** 31 - 17;

// The bound of the browser this runs in (its worker's too).
export function maxSealedBytes(userAgent = globalThis.navigator?.userAgent ?? '') {
  return /\bFirefox\/\d/.test(userAgent) ? FIREFOX_MAX_SEALED_BYTES : CHROMIUM_MAX_SEALED_BYTES;
}

// Whether a file of `size` bytes can be sealed in this page at all: checked
// before it is read.
export function pageCanSeal(size, userAgent) {
  return size + TAG_BYTES <= maxSealedBytes(userAgent);
}

// The fewest bytes a ciphertext member can decode to, from its length alone.
function leastSealedBytes(member) {
  if (typeof Blob === 'function' && member instanceof Blob) return Math.floor(member.size / 4) * 3 - 2;
  const length = typeof member === 'string' || member instanceof Base64Text ? member.length : 0;
  return Math.floor(length / 4) * 3 - 2;
}

// A refusal for a job larger than this page's memory allows: V8's and the
// engine's RangeError ("Invalid array buffer length", "Array buffer
// allocation failed", Chromium's Web Crypto past its range), a file that
// cannot be read whole, and Firefox's UnknownError ("unknown transient
// reason (e.g. out of memory)" from Web Crypto, "Unknown failure" from its
// origin private file system).
export function isOutOfMemory(error) {
  return error instanceof RangeError || error?.name === 'NotReadableError' || error?.name === 'UnknownError';
}

// Runs `work`, turning the engine's out-of-memory failures ("Invalid array
// buffer length", "Array buffer allocation failed", a file that cannot be
// read whole) into the translated refusal.
export async function withinMemory(work) {
  try {
    return await work();
  } catch (error) {
    if (isOutOfMemory(error)) throw new VaultError('error.tooLarge');
    throw error;
  }
}

// A fresh vault document whose ciphertext is a Base64Text: the sealed bytes,
// encoded only when the document is written out, in pieces.
export async function sealVault(file, password, options) {
  if (!pageCanSeal(file.size)) throw new VaultError('error.tooLarge');
  const bytes = await withinMemory(async () => new Uint8Array(await file.arrayBuffer()));
  return sealVaultBytes(bytes, file, password, options);
}

// The same, for a file whose bytes were already read (`file` gives the name
// and media type).
export async function sealVaultBytes(bytes, file, password, options) {
  const { keyLength: chosenLength, expiresAt, maxOpens, pieceBytes } = options ?? {};
  // Only the length is kept past the encryption, so the file's bytes can be
  // collected while the (larger) Base64 text is built.
  const size = bytes.length;
  if (!pageCanSeal(size)) throw new VaultError('error.tooLarge');
  const salt = randomBytes(SALT_BYTES);
  const iv = randomBytes(IV_BYTES);
  const keyLength = chosenLength || DEFAULT_KEY_LENGTH;
  const key = await deriveKey(password, salt, keyLength);
  const sealed = await withinMemory(() => aesGcmSeal(key, iv, bytes));
  return {
    version: VAULT_VERSION,
    format: VAULT_FORMAT,
    algorithm: VAULT_ALGORITHM,
    keyLength,
    id: newVaultId(),
    fileName: String(file.name ?? ''),
    mimeType: file.type || DEFAULT_MIME_TYPE,
    size,
    createdAt: nowIso(),
    expiresAt: expiresAt || null,
    maxOpens: maxOpens ?? 0,
    openCount: 0,
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    ciphertext: Base64Text.fromBytes(sealed, pieceBytes),
  };
}

// The same document with the ciphertext as one string, for files small
// enough for that.
export async function encryptVault(file, password, options) {
  const doc = await sealVault(file, password, options);
  return { ...doc, ciphertext: doc.ciphertext.toString() };
}

// A ciphertext kept as a Blob of its text (a stored record's) is read as the
// ASCII bytes of that text, the form a document read from a file has; its
// bytes are this call's own, so they are decoded over themselves.
async function readableMember(value) {
  if (typeof Blob !== 'function' || !(value instanceof Blob)) return value;
  return Base64Text.fromAscii(new Uint8Array(await value.arrayBuffer()));
}

// Decrypts with `key`, the key of the password as typed; when its tag does
// not verify, with the keys of the password's other forms (otherPasswordForms).
// The recovered bytes, or null for a tag that does not verify (a wrong
// password or altered bytes). Web Crypto reports that as an OperationError;
// any other refusal of its call (Firefox's UnknownError, a size it will not
// take) is the browser's lack of room, not a wrong password.
async function openOrRefuse(key, iv, sealed) {
  try {
    return await aesGcmOpen(key, iv, sealed);
  } catch (error) {
    const webCrypto = typeof CryptoKey === 'function' && key instanceof CryptoKey;
    if (webCrypto && error?.name !== 'OperationError') throw new VaultError('error.tooLarge');
    return null;
  }
}

async function openWithForms(key, password, { salt, iv, sealed, keyLength }) {
  const opened = await openOrRefuse(key, iv, sealed);
  if (opened) return opened;
  for (const form of otherPasswordForms(password)) {
    const formKey = await deriveKey(form, salt, keyLength === undefined ? DEFAULT_KEY_LENGTH : keyLength);
    const openedByForm = await openOrRefuse(formKey, iv, sealed);
    if (openedByForm) return openedByForm;
  }
  throw new VaultError('open.errorWrongPassword');
}

// Checks the document's rules, then derives the key and decrypts. The rule
// checks need no key, so a foreign, expired or exhausted vault is refused at
// once. The document is only read, never changed.
// `onDecode(done, total)` hears the ciphertext's characters decoded so far;
// `consumeText` lets a ciphertext read from a file be decoded over its own
// bytes (see Base64Text.decode).
export async function decryptVault(vault, password, { now = Date.now(), onDecode, consumeText = false } = {}) {
  if (vault?.format !== VAULT_FORMAT) throw new VaultError('error.invalid');
  if (isExpired(vault, now)) throw new VaultError('error.expired');
  if (isExhausted(vault)) throw new VaultError('error.maxOpens');

  // Decoder and key-length failures keep their own wording: they describe a
  // damaged document, not a wrong password. From here on every failure
  // (ciphertext missing, not Base64, shorter than the tag, or a tag that does
  // not verify) is reported as a wrong password.
  // Too large for one call here: said before any work, never as a wrong password.
  if (leastSealedBytes(vault.ciphertext) > maxSealedBytes()) throw new VaultError('error.tooLarge');
  const salt = base64ToBytes(vault.salt);
  const iv = base64ToBytes(vault.iv);
  // The format's bound (host/core/vault/limits.h): a longer nonce is damaged,
  // as the host's opener finds it, though some Web Cryptos would take it.
  if (iv.length > MAX_NONCE_BYTES) throw new TypeError(`the nonce is longer than ${MAX_NONCE_BYTES} bytes`);
  const key = await deriveKey(password, salt, vault.keyLength === undefined ? DEFAULT_KEY_LENGTH : vault.keyLength);

  let sealed;
  try {
    const member = await readableMember(vault.ciphertext);
    const consume = consumeText || member !== vault.ciphertext;
    sealed = decodeMember(member, { onProgress: onDecode, consume });
  } catch (error) {
    throw new VaultError(isOutOfMemory(error) ? 'error.tooLarge' : 'open.errorWrongPassword');
  }
  const fileBytes = await openWithForms(key, password, { salt, iv, sealed, keyLength: vault.keyLength });
  // The Blob is made on first use only: WebKit copies its bytes and registers
  // them with another process, which a caller that saves the bytes directly
  // (or only wants the type) should not pay for.
  const type = blobType(vault.mimeType);
  let blob = null;
  return {
    fileBytes,
    bytes: fileBytes,
    type,
    get blob() {
      blob ??= new Blob([fileBytes], { type });
      return blob;
    },
  };
}

// Counts an open on a copy of the record as it is stored now, after testing
// its rules again: run inside the store's transaction that writes the count,
// so of two windows opening the same vault at once only one can take its
// last open, the other is refused as any exhausted vault is.
export function countCheckedOpen(record, now = Date.now()) {
  if (isExpired(record, now)) throw new VaultError('error.expired');
  if (isExhausted(record)) throw new VaultError('error.maxOpens');
  return countOpen({ ...record }, now);
}

// The type a Blob constructed with this media type reports: printable ASCII
// lower-cased, anything else (or no text at all) the empty type.
export function blobType(mimeType) {
  if (typeof mimeType !== 'string' || /[^\x20-\x7E]/.test(mimeType)) return '';
  return mimeType.toLowerCase();
}
