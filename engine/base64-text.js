// The Base64 text of a large member (the ciphertext) kept outside one script
// string: a script engine holds at most 2^29 - 24 characters in a string
// (Chromium; 2^31 - 1 in WebKit), far less than the Base64 of the files a
// user may seal. The text is either made from the bytes it encodes, in
// pieces of a multiple of 3 bytes (so the pieces joined are the Base64 of the
// whole), or kept as the plain ASCII it was read as and decoded from those
// bytes.
import { base64ToBytes, bytesToBase64, decodeAsciiBase64Into, encodeBase64Into } from './base64.js';

// 3 MiB of bytes: 4 MiB of text per piece.
export const PIECE_BYTES = 3 << 20;
// 12 MiB of bytes: 16 MiB of text per part of a file's bytes.
export const PART_BYTES = 12 << 20;

const ascii = new TextDecoder('latin1');

export class Base64Text {
  #bytes; // the encoded bytes, when made from them
  #text; // the text's ASCII bytes, when read from a document
  #pieceBytes;
  #spent = false;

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
    const text = this.#readText();
    const chars = (this.#pieceBytes / 3) * 4;
    for (let start = 0; start < text.length; start += chars) {
      yield ascii.decode(text.subarray(start, start + chars));
    }
  }

  // The text as ASCII bytes, in parts of the text of `partBytes` bytes
  // (a multiple of 3) at most: made from bytes, each part is a fresh array,
  // or with `reuse` one array written again for each part (use each before
  // asking for the next); read from a document, each is a view of the bytes
  // read. `onPart(done, total)` hears the characters written so far.
  *asciiParts(partBytes = PART_BYTES, onPart = () => {}, { reuse = false } = {}) {
    if (partBytes <= 0 || partBytes % 3 !== 0) throw new RangeError('a Base64 part must be a multiple of 3 bytes');
    const total = this.length;
    let done = 0;
    if (this.#bytes) {
      const bytes = this.#bytes;
      let shared = null;
      for (let start = 0; start < bytes.length; start += partBytes) {
        const chunk = bytes.subarray(start, start + partBytes);
        const chars = Math.ceil(chunk.length / 3) * 4;
        if (reuse) shared ??= new Uint8Array(chars);
        const part = reuse ? shared.subarray(0, chars) : new Uint8Array(chars);
        encodeBase64Into(chunk, part);
        done += chars;
        onPart(done, total);
        yield part;
      }
      return;
    }
    const text = this.#readText();
    const chars = (partBytes / 3) * 4;
    for (let start = 0; start < total; start += chars) {
      const part = text.subarray(start, start + chars);
      done += part.length;
      onPart(done, total);
      yield part;
    }
  }

  // The ASCII bytes the text was read from, or null for a text made from bytes.
  get ascii() {
    return this.#text;
  }

  // The text as a Blob of its ASCII bytes, for any length.
  toBlob() {
    return new Blob(this.#bytes ? [...this.asciiParts()] : [this.#readText()]);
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
  // `onProgress(done, total)` hears the characters decoded so far. With
  // `consume`, a text read from a document is decoded over its own bytes (no
  // second copy of the ciphertext) and cannot be used again.
  decode({ onProgress, consume = false } = {}) {
    if (this.#bytes) return this.#bytes;
    const text = this.#readText();
    const out = consume ? text : new Uint8Array(Math.floor((text.length * 3) / 4) + 2);
    if (consume) this.#spent = true;
    return out.subarray(0, decodeAsciiBase64Into(text, out, onProgress));
  }

  #readText() {
    if (this.#spent) throw new Error('this Base64 text was decoded over itself');
    return this.#text;
  }
}

// The bytes a ciphertext member encodes, whatever form it has: the document's
// own string or a Base64Text.
export function decodeMember(value, options) {
  return value instanceof Base64Text ? value.decode(options) : base64ToBytes(value);
}

// True for a string or Base64Text holding at least one character.
export function isNonEmptyBase64Member(value) {
  return (typeof value === 'string' || value instanceof Base64Text) && value.length > 0;
}
