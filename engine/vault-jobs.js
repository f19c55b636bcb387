// The bulk work of sealing and opening, as a worker runs it: reading a file in
// pieces, sealing, writing the .vault as a Blob of pieces, reading a .vault and
// decrypting it. Each step reports real bytes done of its total through
// `onProgress(stage, done, total)`.
import { Base64Text } from './base64-text.js';
import { decryptVault, sealVaultBytes, VaultError, withinMemory } from './crypto.js';
import { readVaultBytes } from './vault-reader.js';
import { vaultBlob } from './vault-format.js';

export const READ_PIECE_BYTES = 8 << 20;
const noProgress = () => {};

// The whole file in one buffer, read in pieces.
export async function readFileBytes(file, onProgress = noProgress, pieceBytes = READ_PIECE_BYTES) {
  return withinMemory(async () => {
    const bytes = new Uint8Array(file.size);
    onProgress('reading', 0, file.size);
    for (let start = 0; start < file.size; start += pieceBytes) {
      const piece = new Uint8Array(await file.slice(start, start + pieceBytes).arrayBuffer());
      bytes.set(piece, start);
      onProgress('reading', start + piece.length, file.size);
    }
    return bytes;
  });
}

// A Base64Text (or an escaped string) as a Blob of its JSON-escaped text,
// encoded piece by piece.
export async function ciphertextBlob(value, onProgress = noProgress) {
  if (!(value instanceof Base64Text)) return new Blob([JSON.stringify(String(value)).slice(1, -1)]);
  return withinMemory(async () => {
    const parts = [];
    let done = 0;
    onProgress('encoding', 0, value.length);
    for (const piece of value.pieces()) {
      parts.push(piece);
      done += piece.length;
      onProgress('encoding', done, value.length);
    }
    return new Blob(parts);
  });
}

// The document's members in order, with the ciphertext as `replacement`.
export function withCiphertext(doc, replacement) {
  const out = {};
  for (const [key, value] of Object.entries(doc)) out[key] = key === 'ciphertext' ? replacement : value;
  return out;
}

// Seals a file: the document with its ciphertext as a Blob (for the store),
// and the .vault file as a Blob whose pieces are the JSON text.
export async function sealFileJob(file, password, options, onProgress = noProgress) {
  const bytes = await readFileBytes(file, onProgress);
  onProgress('sealing', 0, bytes.length);
  const doc = await sealVaultBytes(bytes, file, password, options);
  onProgress('sealing', bytes.length, bytes.length);
  const cipherBlob = await ciphertextBlob(doc.ciphertext, onProgress);
  const stored = withCiphertext(doc, cipherBlob);
  return { doc: stored, vault: vaultBlob(stored) };
}

// Reads a .vault file: the document, with a plain ciphertext still as a
// Base64Text over the file's bytes.
export async function readVaultFileJob(file, onProgress = noProgress) {
  const bytes = await readFileBytes(file, onProgress);
  return readVaultBytes(bytes);
}

// Opens `vault` (rules, key, decryption); `ciphertext`, when given, replaces
// the document's own (the one read from the file, kept in the worker).
export async function openVaultJob(vault, password, ciphertext, onProgress = noProgress) {
  onProgress('opening', 0, 1);
  const doc = ciphertext === undefined ? vault : { ...vault, ciphertext };
  const { fileBytes, type } = await decryptVault(doc, password);
  onProgress('opening', 1, 1);
  return { bytes: fileBytes, type };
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
