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

// Writing straight into a byte array: the Base64 text as ASCII bytes, and
// decoded bytes into place, so large texts need neither long strings nor
// fresh copies (on a large job, touching fresh memory costs more than the
// encoding itself; the platform's toBase64 makes a string first).
const ALPHABET = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');
const PAD = 0x3d;
const VALUES = new Int8Array(256).fill(-1);
ALPHABET.forEach((code, value) => {
  VALUES[code] = value;
});
const isAsciiWhitespace = (c) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0c || c === 0x0d;

// Writes the Base64 of `bytes` into `out` from `at` (room for
// ceil(length / 3) * 4 bytes); returns where it ended.
export function encodeBase64Into(bytes, out, at = 0) {
  requireBytes(bytes);
  const whole = bytes.length - (bytes.length % 3);
  let o = at;
  for (let i = 0; i < whole; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o] = ALPHABET[v >> 18];
    out[o + 1] = ALPHABET[(v >> 12) & 63];
    out[o + 2] = ALPHABET[(v >> 6) & 63];
    out[o + 3] = ALPHABET[v & 63];
    o += 4;
  }
  const rest = bytes.length - whole;
  if (rest > 0) {
    const v = (bytes[whole] << 16) | (rest === 2 ? bytes[whole + 1] << 8 : 0);
    out[o] = ALPHABET[v >> 18];
    out[o + 1] = ALPHABET[(v >> 12) & 63];
    out[o + 2] = rest === 2 ? ALPHABET[(v >> 6) & 63] : PAD;
    out[o + 3] = PAD;
    o += 4;
  }
  return o;
}

const invalid = (at) => new SyntaxError(`not Base64 at character ${at}`);

// Decodes the Base64 text held as ASCII bytes in `text` into `out` from its
// start, with the decoder's forgiving rules; `out` may be `text` itself (each
// group of four characters gives at most three bytes, written behind the
// reading). Returns the number of bytes written; throws a SyntaxError where
// the text is not Base64. `onProgress(done, total)` hears the characters read.
export function decodeAsciiBase64Into(text, out, onProgress = () => {}) {
  const end = text.length;
  const step = 1 << 22;
  let w = 0;
  let group = 0;
  let count = 0;
  let at = 0;
  for (let stop = Math.min(step, end); at < end; stop = Math.min(stop + step, end)) {
    while (at < stop) {
      // A whole group of four alphabet characters at once; anything else (a
      // space, the padding, a wrong character) one character at a time.
      if (count === 0 && at + 4 <= stop) {
        const v =
          (VALUES[text[at]] << 18) | (VALUES[text[at + 1]] << 12) | (VALUES[text[at + 2]] << 6) | VALUES[text[at + 3]];
        if (v >= 0) {
          out[w] = v >> 16;
          out[w + 1] = (v >> 8) & 255;
          out[w + 2] = v & 255;
          w += 3;
          at += 4;
          continue;
        }
      }
      const c = text[at];
      const v = VALUES[c];
      if (v < 0) {
        if (c === PAD) break;
        if (!isAsciiWhitespace(c)) throw invalid(at);
      } else {
        group = (group << 6) | v;
        if (++count === 4) {
          out[w] = group >> 16;
          out[w + 1] = (group >> 8) & 255;
          out[w + 2] = group & 255;
          w += 3;
          group = 0;
          count = 0;
        }
      }
      at++;
    }
    onProgress(at, end);
    if (at < stop) break;
  }
  // "=" only as the padding of a last group of two or three characters.
  let pads = 0;
  for (; at < end; at++) {
    const c = text[at];
    if (c === PAD) pads++;
    else if (!isAsciiWhitespace(c)) throw invalid(at);
  }
  onProgress(end, end);
  if (pads > 0 && (pads > 2 || count + pads !== 4)) throw invalid(end);
  if (count === 1) throw invalid(end);
  if (count === 2) out[w++] = group >> 4;
  if (count === 3) {
    out[w] = group >> 10;
    out[w + 1] = (group >> 2) & 255;
    w += 2;
  }
  return w;
}
