// The .vault document: its members, its JSON text and bytes, file names, the
// acceptance rule of the import, and the stored record kept by the app.

import { Base64Text, isNonEmptyBase64Member } from './base64-text.js';

export { nowIso } from './timestamps.js';

export const VAULT_FORMAT = 'velmora-web';
export const VAULT_VERSION = 1;
export const VAULT_ALGORITHM = 'AES-GCM';
export const VAULT_MEDIA_TYPE = 'application/json';
export const DEFAULT_MIME_TYPE = 'application/octet-stream';

// Members only this application keeps on a stored record.
export const APP_ONLY_MEMBERS = Object.freeze(['displayName', 'savedAt', 'lastOpenedAt']);

// Strings longer than this are escaped piece by piece. Chromium's
// JSON.stringify crashes the page (V8 "OOM (Zone)") on a string of 2^28
// characters or more, which is the Base64 of a 192 MiB file.
export const LONG_STRING_CHARS = 1 << 20;

// JSON text of a string, escaped in pieces of about `pieceChars` characters
// (never splitting a surrogate pair, so the result equals JSON.stringify's).
function quoteLongString(text, pieceChars) {
  const parts = ['"'];
  for (let start = 0; start < text.length;) {
    let end = Math.min(start + pieceChars, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end += 1;
    const quoted = JSON.stringify(text.slice(start, end));
    parts.push(quoted.slice(1, -1));
    start = end;
  }
  parts.push('"');
  return parts;
}

// The compact JSON text of a document as a list of pieces, equal once joined
// to JSON.stringify(doc). Long string members become separate pieces, so no
// single call sees the whole ciphertext.
export function serializeVaultParts(doc, pieceChars = LONG_STRING_CHARS, base64Pieces = (text) => text.pieces()) {
  if (doc === null || typeof doc !== 'object' || Array.isArray(doc) || typeof doc.toJSON === 'function') {
    return [JSON.stringify(doc)];
  }
  const parts = [];
  let separator = '{';
  for (const [key, value] of Object.entries(doc)) {
    if (value instanceof Base64Text) {
      parts.push(`${separator}${JSON.stringify(key)}:"`, ...base64Pieces(value, key), '"');
    } else if (typeof Blob === 'function' && value instanceof Blob) {
      // A Blob member stands for a string's escaped text (a ciphertext kept
      // as a Blob); only a Blob of these parts can hold it.
      parts.push(`${separator}${JSON.stringify(key)}:"`, value, '"');
    } else if (typeof value === 'string' && value.length > pieceChars) {
      parts.push(`${separator}${JSON.stringify(key)}:`, ...quoteLongString(value, pieceChars));
    } else {
      const text = JSON.stringify(value);
      if (text === undefined) continue; // undefined and functions are left out, as by JSON.stringify
      parts.push(`${separator}${JSON.stringify(key)}:${text}`);
    }
    separator = ',';
  }
  parts.push(separator === '{' ? '{}' : '}');
  return parts;
}

// Compact JSON: no whitespace, no final newline, non-ASCII characters as they are.
export function serializeVault(doc) {
  return serializeVaultParts(doc).join('');
}

// The .vault file's content; the pieces go to the Blob as they are, so the
// whole text is never built as one string.
export function vaultBlob(doc) {
  return new Blob(serializeVaultByteParts(doc, { blobParts: true }).parts, { type: VAULT_MEDIA_TYPE });
}

// The compact JSON text as a few large parts of UTF-8 bytes, equal once
// joined to the UTF-8 of JSON.stringify(doc): a Base64Text member is written
// as ASCII straight from its bytes (parts of `partBytes` encoded bytes), the
// text between such members is encoded in one run; a Blob member is kept as
// a part. A Blob made of these few large parts is cheap, where thousands of
// strings are not. `ranges[key]`: where each Base64Text member's text lies.
// `onProgress(done, total)`: characters of Base64 written. With `blobParts`
// each part is made a Blob at once and the Base64 is written into one reused
// array: the Blob copies the bytes anyway, and fresh memory is slow to touch.
export function serializeVaultByteParts(doc, { partBytes, onProgress, blobParts = false } = {}) {
  const parts = [];
  const keep = (part) => parts.push(blobParts && !(part instanceof Blob) ? new Blob([part]) : part);
  const { ranges, size } = eachVaultBytePart(doc, keep, { partBytes, onProgress, reuse: blobParts });
  return { parts, ranges, size };
}

// The same parts, in order, handed to `write(part)` as they are made (a file
// written part by part: the bytes are written once, never held as Blobs).
// The Base64 is written into one reused array: `write` must be done with a
// part when it returns. Gives { ranges, size } as serializeVaultByteParts does.
export function writeVaultByteParts(doc, write, { partBytes, onProgress } = {}) {
  return eachVaultBytePart(doc, write, { partBytes, onProgress, reuse: true });
}

function eachVaultBytePart(doc, emit, { partBytes, onProgress, reuse }) {
  const encoder = new TextEncoder();
  const ranges = {};
  let run = [];
  let size = 0;
  const add = (part) => {
    emit(part);
    size += part.size ?? part.length;
  };
  const flush = () => {
    if (run.length > 0) add(encoder.encode(run.join('')));
    run = [];
  };
  const base64Marker = (text, key) => [{ text, key }];
  for (const piece of serializeVaultParts(doc, LONG_STRING_CHARS, base64Marker)) {
    if (typeof piece === 'string') {
      run.push(piece);
      continue;
    }
    flush();
    if (piece instanceof Blob) {
      add(piece);
      continue;
    }
    const start = size;
    for (const part of piece.text.asciiParts(partBytes, onProgress, { reuse })) add(part);
    ranges[piece.key] = [start, size];
  }
  flush();
  return { ranges, size };
}

// The .vault file's content as bytes: the compact JSON text as UTF-8, ready
// for the host's write or a download. WebKitGTK turns a large string into
// bytes fastest with encodeInto on an exactly sized buffer; the size is known
// cheaply because the Base64 members are ASCII, so only the other members can
// hold characters of more than one UTF-8 byte.
const BASE64_MEMBERS = ['salt', 'iv', 'ciphertext'];

export function serializeVaultBytes(doc) {
  const encoder = new TextEncoder();
  const text = serializeVault(doc);
  const rest = { ...doc };
  for (const member of BASE64_MEMBERS) if (typeof rest[member] === 'string') rest[member] = '';
  const restText = serializeVault(rest);
  const bytes = new Uint8Array(text.length + encoder.encode(restText).length - restText.length);
  const { read, written } = encoder.encodeInto(text, bytes);
  // A member that is not the Base64 it should be: take the plain way.
  if (read !== text.length || written !== bytes.length) return encoder.encode(text);
  return bytes;
}

// Ciphertexts up to this many characters are written out as one byte array
// (WebKit copies a Blob's bytes to another process; the host's write takes
// bytes); longer ones only as a Blob of pieces.
export const BYTES_CONTENT_CHARS = 64 << 20;

// What the save-out takes: bytes together with their media type, or a Blob.
export function vaultFileContent(doc) {
  if (doc?.ciphertext instanceof Base64Text && doc.ciphertext.length > BYTES_CONTENT_CHARS) return vaultBlob(doc);
  return { bytes: serializeVaultBytes(doc), type: VAULT_MEDIA_TYPE };
}

// Name offered when the freshly created vault is saved: the sealed file's name
// unchanged, plus ".vault".
export function createSaveName(doc) {
  const name = doc?.fileName;
  return `${name === undefined || name === null || name === '' ? 'vault' : String(name)}.vault`;
}

// Name offered by the file manager's export: the label the user sees, reduced
// to characters that are safe in any file system.
export function exportSaveName(record) {
  const base = [record?.displayName, record?.fileName].find((v) => v !== undefined && v !== null && v !== '');
  const text = base === undefined ? 'vault' : String(base);
  return `${text.replace(/[^A-Za-z0-9_.-]+/g, '-')}.vault`;
}

// A stored record as exported: every member in its place except the app-only ones.
export function toPortableVault(record) {
  const portable = {};
  for (const [key, value] of Object.entries(record)) {
    if (!APP_ONLY_MEMBERS.includes(key)) portable[key] = value;
  }
  return portable;
}

const isNonEmptyText = (value) => typeof value === 'string' && value !== '';

// The import's test on a parsed JSON value. Nothing beyond these four points is
// looked at: damaged cryptographic members only show when the vault is opened.
export function isAcceptableVault(value) {
  return (
    value !== null &&
    typeof value === 'object' &&
    !Array.isArray(value) &&
    value.format === VAULT_FORMAT &&
    isNonEmptyText(value.id) &&
    isNonEmptyBase64Member(value.ciphertext)
  );
}

// A stored record made from a document: the document's members in its order,
// then the display name (the sealed file's name) and the moment of saving.
// A last-open time the document already carries (an open counted just before
// the record is made) follows them.
export function toStoredRecord(doc, savedAt) {
  const record = toPortableVault(doc);
  // The store keeps the ciphertext as a Blob of its text, of any length.
  if (record.ciphertext instanceof Base64Text) record.ciphertext = record.ciphertext.toBlob();
  record.displayName = doc.fileName;
  record.savedAt = savedAt;
  if (doc.lastOpenedAt !== undefined) record.lastOpenedAt = doc.lastOpenedAt;
  return record;
}

// Creation time in milliseconds, "-", and random base-36 digits: the identity
// used where the platform offers no UUID generator.
export function fallbackVaultId(now = Date.now(), random = Math.random) {
  let digits = '';
  while (digits === '') digits = random().toString(36).slice(2);
  return `${now}-${digits}`;
}

export function newVaultId() {
  if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  return fallbackVaultId();
}
