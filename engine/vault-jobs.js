// The bulk work of sealing and opening, as a worker runs it: reading a file in
// pieces, sealing, writing the .vault as a Blob of a few large parts, reading
// a .vault and decrypting it. Each step reports real bytes done of its total through
// `onProgress(stage, done, total)`.
import { Base64Text, PART_BYTES } from './base64-text.js';
import { decryptVault, pageCanSeal, sealVaultBytes, VaultError, withinMemory } from './crypto.js';
import { pageCanOpen, readVaultBytes } from './vault-reader.js';
import { serializeVaultByteParts, VAULT_MEDIA_TYPE, writeVaultByteParts } from './vault-format.js';

export const READ_PIECE_BYTES = 8 << 20;

// What a job's pending call fails with once its Cancel was pressed, whichever
// runtime ran it (the page's worker or the desktop host).
export class JobCancelled extends Error {
  constructor(message) {
    super(message);
    this.name = 'AbortError';
  }
}
const noProgress = () => {};

// Reads the file into one new buffer through its byte stream's reader (each
// read hands the buffer over and back); null where the platform's file
// stream has no such reader, or the stream failed (its error says less than
// a slice's read: "network error" for a file gone from the disk).
async function readStreamed(file, onProgress, pieceBytes) {
  let reader;
  try {
    reader = file.stream().getReader({ mode: 'byob' });
  } catch {
    return null;
  }
  const size = file.size;
  let buffer = new ArrayBuffer(size);
  let at = 0;
  try {
    while (at < size) {
      const { value, done } = await reader.read(new Uint8Array(buffer, at, Math.min(pieceBytes, size - at)));
      if (done) break;
      buffer = value.buffer;
      at += value.length;
      onProgress('reading', at, size);
    }
  } catch (error) {
    if (error instanceof RangeError) throw error;
    return null;
  } finally {
    reader.cancel().catch(() => {});
  }
  return at === size ? new Uint8Array(buffer) : null;
}

// The whole file in one buffer, read in pieces: through the file's byte
// stream straight into that buffer where the platform has one (each slice
// read on its own costs a fresh copy and a round trip), else slice by slice.
export async function readFileBytes(file, onProgress = noProgress, pieceBytes = READ_PIECE_BYTES) {
  return withinMemory(async () => {
    onProgress('reading', 0, file.size);
    if (file.size === 0) return new Uint8Array(0);
    const streamed = await readStreamed(file, onProgress, pieceBytes);
    if (streamed) return streamed;
    const bytes = new Uint8Array(file.size);
    for (let start = 0; start < file.size; start += pieceBytes) {
      const piece = new Uint8Array(await file.slice(start, start + pieceBytes).arrayBuffer());
      bytes.set(piece, start);
      onProgress('reading', start + piece.length, file.size);
    }
    return bytes;
  });
}

// A ciphertext member as a Blob of its JSON-escaped text: a text read from
// `file` is that file's own slice (no copy), one made from bytes is encoded
// in a few large parts, a string is escaped.
export async function ciphertextBlob(value, onProgress = noProgress, file = null) {
  if (!(value instanceof Base64Text)) return new Blob([JSON.stringify(String(value)).slice(1, -1)]);
  const read = value.ascii;
  if (read && file) return file.slice(read.byteOffset, read.byteOffset + read.length);
  return withinMemory(async () => {
    onProgress('encoding', 0, value.length);
    const parts = [];
    const report = (done, total) => onProgress('encoding', done, total);
    for (const part of value.asciiParts(PART_BYTES, report, { reuse: true })) parts.push(new Blob([part]));
    return new Blob(parts);
  });
}

// The document's members in order, with the ciphertext as `replacement`.
export function withCiphertext(doc, replacement) {
  const out = {};
  for (const [key, value] of Object.entries(doc)) out[key] = key === 'ciphertext' ? replacement : value;
  return out;
}

async function sealedDocument(file, password, options, onProgress) {
  // Refused before the file is read: reading gigabytes only to refuse them would take minutes.
  if (!pageCanSeal(file.size)) throw new VaultError('error.tooLarge');
  const bytes = await readFileBytes(file, onProgress);
  onProgress('sealing', 0, bytes.length);
  const doc = await sealVaultBytes(bytes, file, password, options);
  onProgress('sealing', bytes.length, bytes.length);
  return doc;
}

// Where a job's output goes instead of a Blob in memory: `output(bytes)`,
// asked with the output's size (about, for a .vault: its ciphertext's), gives
// null (keep it in memory) or a writer: `write(part)` writes each part in
// turn and is done with it when it returns; `finish(type)` resolves with the
// written file as a Blob of that type. Any failure rejects the job; the one
// who gave the writer removes what it wrote.
const inMemory = async () => null;

// Seals a file: the .vault file as a Blob of a few large parts of its bytes
// (or the file `output` wrote), and the document with its ciphertext as a
// Blob (a slice of the .vault's) for the store.
export async function sealFileJob(file, password, options, onProgress = noProgress, output = inMemory) {
  const doc = await sealedDocument(file, password, options, onProgress);
  const writer = await output(doc.ciphertext.length);
  return withinMemory(async () => {
    onProgress('encoding', 0, doc.ciphertext.length);
    const report = (done, total) => onProgress('encoding', done, total);
    let vault;
    let ranges;
    if (writer) {
      ({ ranges } = writeVaultByteParts(doc, writer.write, { onProgress: report }));
      vault = await writer.finish(VAULT_MEDIA_TYPE);
    } else {
      let parts;
      ({ parts, ranges } = serializeVaultByteParts(doc, { blobParts: true, onProgress: report }));
      vault = new Blob(parts, { type: VAULT_MEDIA_TYPE });
    }
    const [start, end] = ranges.ciphertext;
    return { doc: withCiphertext(doc, vault.slice(start, end)), vault };
  });
}

// Reads a .vault file: the document, with a plain ciphertext still as a
// Base64Text over the file's bytes.
export async function readVaultFileJob(file, onProgress = noProgress) {
  if (!pageCanOpen(file.size)) throw new VaultError('error.tooLarge');
  const bytes = await readFileBytes(file, onProgress);
  return readVaultBytes(bytes);
}

// How many of the recovered bytes travel with the result for a preview: more
// than any preview shows, so a longer file still reads as cut.
export const HEAD_BYTES = 4096;

// Opens `vault` (rules, key, decryption); `ciphertext`, when given, replaces
// the document's own: the one read from the file, kept in the worker, and
// decoded over its own bytes (it is not needed again: the store takes the
// file's slice). The recovered file comes as a Blob typed with the vault's
// media type (or the file `output` wrote, see sealFileJob), with its first
// bytes beside it for a preview.
export async function openVaultJob(vault, password, ciphertext, onProgress = noProgress, output = inMemory) {
  const doc = ciphertext === undefined ? vault : { ...vault, ciphertext };
  const onDecode = (done, total) => onProgress('decoding', done, total);
  const opened = await decryptVault(doc, password, { onDecode, consumeText: ciphertext !== undefined });
  const bytes = opened.fileBytes;
  const writer = await output(bytes.length);
  if (writer) {
    for (let start = 0; start < bytes.length; start += PART_BYTES) {
      writer.write(bytes.subarray(start, start + PART_BYTES));
      onProgress('opening', Math.min(start + PART_BYTES, bytes.length), bytes.length);
    }
  }
  onProgress('opening', bytes.length, bytes.length);
  return withinMemory(async () => ({
    blob: writer ? await writer.finish(opened.type) : opened.blob,
    head: bytes.slice(0, HEAD_BYTES),
    size: bytes.length,
    type: opened.type,
  }));
}

// An error as it crosses from the worker to the page: a refusal keeps its
// key (the page words it in its own language), anything else its name and text.
export function errorToMessage(error) {
  if (error instanceof VaultError) return { vaultKey: error.key };
  return { name: error?.name ?? 'Error', message: String(error?.message ?? error) };
}

export function errorFromMessage({ vaultKey, name, message }) {
  if (vaultKey) return new VaultError(vaultKey);
  const error = new Error(message);
  error.name = name;
  return error;
}
