// The Base64 text of a large member (the ciphertext) kept outside one script
// string: a script engine holds at most 2^29 - 24 characters in a string
// (Chromium; 2^31 - 1 in WebKit), far less than the Base64 of the files a
// user may seal. The text is either made from the bytes it encodes, in
// pieces of a multiple of 3 bytes (so the pieces joined are the Base64 of the
// whole), or kept as the plain ASCII it was read as, decoded piece by piece.
import { base64ToBytes, bytesToBase64 } from './base64.js';

// 3 MiB of bytes: 4 MiB of text per piece.
export const PIECE_BYTES = 3 << 20;

const ascii = new TextDecoder('latin1');

// Text read from a document holds no escape, so of the whitespace the
// decoder skips only the space can be in it.
const SPACE = 0x20;
const EQUALS = 0x3d;

export class Base64Text {
  #bytes; // the encoded bytes, when made from them
  #text; // the text's ASCII bytes, when read from a document
  #pieceBytes;

  constructor({ bytes, text, pieceBytes = PIECE_BYTES }) {
    if (pieceBytes <= 0 || pieceBytes % 3 !== 0) throw new RangeError('a Base64 piece must be a multiple of 3 bytes');
    this.#bytes = bytes ?? null;
    this.#text = text ?? null;
    this.#pieceBytes = pieceBytes;
    Object.freeze(this);
  }

  static fromBytes(bytes, pieceBytes) {
    return new Base64Text({ bytes, pieceBytes });
  }

  // `text`: the ASCII bytes of a JSON string's content with no escape in it.
  static fromAscii(text, pieceBytes) {
    return new Base64Text({ text, pieceBytes });
  }

  get length() {
    return this.#bytes ? Math.ceil(this.#bytes.length / 3) * 4 : this.#text.length;
  }

  // The text as strings, in order; each short enough for any engine.
  *pieces() {
    if (this.#bytes) {
      for (let start = 0; start < this.#bytes.length; start += this.#pieceBytes) {
        yield bytesToBase64(this.#bytes.subarray(start, start + this.#pieceBytes));
      }
      return;
    }
    const chars = (this.#pieceBytes / 3) * 4;
    for (let start = 0; start < this.#text.length; start += chars) {
      yield ascii.decode(this.#text.subarray(start, start + chars));
    }
  }

  // The whole text as one string: only for texts an engine can hold.
  toString() {
    return [...this.pieces()].join('');
  }

  toJSON() {
    return this.toString();
  }

  // The encoded bytes, with the decoder's forgiving rules (whitespace
  // skipped, final padding optional, "=" only at the end). Throws as the
  // decoder does on text that is not Base64; a RangeError when memory runs out.
  decode() {
    if (this.#bytes) return this.#bytes;
    const text = this.#text;
    const end = text.length;
    // Everything from the first "=" on is decoded with the last piece, where
    // the decoder judges the padding.
    let tailStart = text.indexOf(EQUALS);
    if (tailStart < 0) tailStart = end;
    const pieceChars = (this.#pieceBytes / 3) * 4;
    const out = new Uint8Array(Math.floor((end * 3) / 4));
    let written = 0;
    const put = (chars) => {
      const decoded = base64ToBytes(chars);
      out.set(decoded, written);
      written += decoded.length;
    };
    // A whole piece of 4-character groups at a time; the last group (1 to 4
    // characters) and the padding go with the tail.
    if (text.indexOf(SPACE) < 0) {
      const headEnd = Math.max(0, Math.floor((tailStart - 1) / 4)) * 4;
      for (let start = 0; start < headEnd; start += pieceChars) {
        put(ascii.decode(text.subarray(start, Math.min(start + pieceChars, headEnd))));
      }
      put(ascii.decode(text.subarray(headEnd, end)));
      return out.subarray(0, written);
    }
    const pending = new Uint8Array(pieceChars + 4);
    let count = 0;
    for (let i = 0; i < tailStart; i++) {
      const c = text[i];
      if (c === SPACE) continue;
      pending[count++] = c;
      if (count === pieceChars + 4) {
        // Keep the last group back: it may be the final one.
        put(ascii.decode(pending.subarray(0, pieceChars)));
        pending.copyWithin(0, pieceChars);
        count = 4;
      }
    }
    const groups = Math.max(0, Math.floor((count - 1) / 4));
    put(ascii.decode(pending.subarray(0, groups * 4)));
    put(ascii.decode(pending.subarray(groups * 4, count)) + ascii.decode(text.subarray(tailStart, end)));
    return out.subarray(0, written);
  }
}

// The bytes a ciphertext member encodes, whatever form it has: the document's
// own string or a Base64Text.
export function decodeMember(value) {
  return value instanceof Base64Text ? value.decode() : base64ToBytes(value);
}

// True for a string or Base64Text holding at least one character.
export function isNonEmptyBase64Member(value) {
  return (typeof value === 'string' || value instanceof Base64Text) && value.length > 0;
}
