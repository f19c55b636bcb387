// Reads a .vault's bytes into its document without ever holding the whole
// text as one string: the top-level object is walked member by member, each
// member but the ciphertext goes through JSON.parse on its own (small) text,
// and a plain ciphertext string stays as its bytes (a Base64Text). What is
// accepted, and the document that results, are those of JSON.parse over the
// UTF-8 text: byte-order mark, whitespace, any member order, escapes, and for
// a repeated name the last value in the first place.
import { Base64Text } from './base64-text.js';
import { maxSealedBytes, VaultError } from './crypto.js';

// The format's limits, as the host's opener has them (host/core/vault/limits.h):
// a document's bytes besides its ciphertext's characters (other members,
// names, punctuation, whitespace, a byte-order mark) are at most 1 MiB, and
// arrays and objects nest at most 512 deep inside its object. Beyond either
// it is not a vault.
export const MAX_OUTSIDE_BYTES = 1 << 20;
export const MAX_DEPTH = 512;
const notAVault = () => new VaultError('error.invalid');

// Whether a .vault file of `size` bytes may hold a ciphertext this page can
// open, known before a byte of it is read: all but MAX_OUTSIDE_BYTES of a
// vault is its ciphertext's text, and that text decodes to at least three
// bytes per four characters. An escaped text is no smaller in its bytes, and
// one that long is beyond any page's longest string besides.
export function pageCanOpen(size, userAgent) {
  const leastSealed = Math.floor(Math.max(0, size - MAX_OUTSIDE_BYTES) / 4) * 3 - 2;
  return leastSealed <= maxSealedBytes(userAgent);
}

const utf8 = new TextDecoder();
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const isWhitespace = (b) => b === 0x20 || b === 0x09 || b === 0x0a || b === 0x0d;
const ends = (b) => b === 0x2c || b === 0x7d || b === 0x5d || isWhitespace(b);

// Documents that are not an object are parsed whole (they are not vaults,
// and only small ones can be parsed at all).
const WHOLE_TEXT_LIMIT = 64 << 20;

const syntaxError = (what, at) => new SyntaxError(`${what} in JSON at position ${at}`);

function skipWhitespace(bytes, at) {
  while (at < bytes.length && isWhitespace(bytes[at])) at++;
  return at;
}

// A string starting at `at` (its opening quote): where it ends (after the
// closing quote), whether it holds an escape, and whether it is all ASCII.
function scanString(bytes, at) {
  let escaped = false;
  let asciiOnly = true;
  for (let i = at + 1; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === QUOTE) return { end: i + 1, escaped, asciiOnly };
    if (b === BACKSLASH) {
      escaped = true;
      i++;
    } else if (b < 0x20) {
      throw syntaxError('Bad control character in string literal', i);
    } else if (b >= 0x80) {
      asciiOnly = false;
    }
  }
  throw syntaxError('Unterminated string', at);
}

// Where the value starting at `at` ends. Only the extent is found here; the
// value's own text is then checked by JSON.parse.
function skipValue(bytes, at) {
  const first = bytes[at];
  if (first === QUOTE) return scanString(bytes, at).end;
  if (first === 0x7b || first === 0x5b) {
    let depth = 0;
    for (let i = at; i < bytes.length;) {
      const b = bytes[i];
      if (b === QUOTE) {
        i = scanString(bytes, i).end;
        continue;
      }
      if (b === 0x7b || b === 0x5b) {
        depth++;
        if (depth > MAX_DEPTH) throw notAVault();
      } else if (b === 0x7d || b === 0x5d) {
        depth--;
        if (depth === 0) return i + 1;
      }
      i++;
    }
    throw syntaxError('Unexpected end of input', bytes.length);
  }
  let end = at;
  while (end < bytes.length && !ends(bytes[end])) end++;
  if (end === at) throw syntaxError(at < bytes.length ? 'Unexpected token' : 'Unexpected end of input', at);
  return end;
}

const parseSlice = (bytes, start, end) => JSON.parse(utf8.decode(bytes.subarray(start, end)));

function expect(bytes, at, code) {
  if (at >= bytes.length) throw syntaxError('Unexpected end of input', at);
  if (bytes[at] !== code) throw syntaxError(`Unexpected token '${String.fromCharCode(bytes[at])}'`, at);
  return at + 1;
}

// `bytes`: the whole file. Returns what JSON.parse would, except that a
// ciphertext member written as a plain ASCII string is a Base64Text.
export function readVaultBytes(bytes, { pieceBytes } = {}) {
  // Characters of ciphertext strings seen so far: all other bytes count
  // towards the limit, checked before a member's text is parsed.
  let ciphertextChars = 0;
  const within = (position) => {
    if (position - ciphertextChars > MAX_OUTSIDE_BYTES) throw notAVault();
  };
  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  at = skipWhitespace(bytes, at);
  within(at);
  if (bytes[at] !== 0x7b) {
    if (bytes.length > WHOLE_TEXT_LIMIT) throw syntaxError('Unexpected token', at);
    return JSON.parse(utf8.decode(bytes));
  }
  const doc = {};
  at = skipWhitespace(bytes, at + 1);
  if (bytes[at] === 0x7d) at += 1;
  else {
    for (;;) {
      if (bytes[at] !== QUOTE) expect(bytes, at, QUOTE);
      const keyEnd = scanString(bytes, at).end;
      const key = parseSlice(bytes, at, keyEnd);
      at = skipWhitespace(bytes, expect(bytes, skipWhitespace(bytes, keyEnd), 0x3a));
      let value;
      let valueEnd;
      if (key === 'ciphertext' && bytes[at] === QUOTE) {
        const string = scanString(bytes, at);
        valueEnd = string.end;
        ciphertextChars += valueEnd - at - 2;
        value =
          string.escaped || !string.asciiOnly
            ? parseSlice(bytes, at, valueEnd)
            : Base64Text.fromAscii(bytes.subarray(at + 1, valueEnd - 1), pieceBytes);
      } else {
        valueEnd = skipValue(bytes, at);
        within(valueEnd);
        value = parseSlice(bytes, at, valueEnd);
      }
      // As JSON.parse makes members: an own property even for "__proto__",
      // and a repeated name keeps its first place.
      Object.defineProperty(doc, key, { value, writable: true, enumerable: true, configurable: true });
      at = skipWhitespace(bytes, valueEnd);
      if (bytes[at] === 0x2c) {
        at = skipWhitespace(bytes, at + 1);
        continue;
      }
      at = expect(bytes, at, 0x7d);
      break;
    }
  }
  at = skipWhitespace(bytes, at);
  if (at < bytes.length) throw syntaxError(`Unexpected non-whitespace character after JSON`, at);
  within(bytes.length);
  return doc;
}
