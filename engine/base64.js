// Base64 of whole byte sequences (standard alphabet, "=" padding, no line
// breaks). Decoding is forgiving: ASCII whitespace is ignored and the final
// "=" may be missing; any other character outside the alphabet fails.
//
// The platform's Uint8Array.prototype.toBase64 / Uint8Array.fromBase64 are used
// where they exist; elsewhere btoa/atob over a binary string, built in runs of
// CHUNK_SIZE bytes so that no single call receives the whole file.

export const CHUNK_SIZE = 0x8000;

const hasNativeEncode = typeof Uint8Array.prototype.toBase64 === 'function';
const hasNativeDecode = typeof Uint8Array.fromBase64 === 'function';

function requireBytes(bytes) {
  if (!(bytes instanceof Uint8Array)) throw new TypeError('Base64 encoding expects a Uint8Array');
}

function requireText(text) {
  // A missing or non-text value fails like any other invalid input, rather
  // than being turned into a string such as "null" that happens to decode.
  if (typeof text !== 'string') throw new TypeError('Base64 decoding expects a string');
}

export function encodeBase64Native(bytes) {
  requireBytes(bytes);
  return bytes.toBase64();
}

export function encodeBase64Chunked(bytes) {
  requireBytes(bytes);
  const runs = [];
  for (let start = 0; start < bytes.length; start += CHUNK_SIZE) {
    runs.push(String.fromCharCode.apply(null, bytes.subarray(start, start + CHUNK_SIZE)));
  }
  return btoa(runs.join(''));
}

export function decodeBase64Native(text) {
  requireText(text);
  return Uint8Array.fromBase64(text);
}

export function decodeBase64Chunked(text) {
  requireText(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export const bytesToBase64 = hasNativeEncode ? encodeBase64Native : encodeBase64Chunked;
export const base64ToBytes = hasNativeDecode ? decodeBase64Native : decodeBase64Chunked;
export const nativeBase64 = Object.freeze({ encode: hasNativeEncode, decode: hasNativeDecode });
