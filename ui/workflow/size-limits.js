// The largest files the page can seal and open. A vault is JSON text, and the
// page's script engine holds at most 2^31 - 1 characters in one string (in
// WebKitGTK, a larger file even reads back as empty text). The Base64 of a
// sealed file is 4/3 of its size, so files up to 1.5 GiB minus 1 MiB keep
// their .vault under that bound with room for the other members. Past these
// sizes the workflows say so plainly instead of failing in the engine.
import { formatBytes } from '../i18n/format.js';

const MIB = 1024 * 1024;
export const MAX_VAULT_TEXT_BYTES = 2 ** 31 - 1;
export const MAX_SEAL_BYTES = 1536 * MIB - MIB;

// Fixed with the workflow in both languages, like the match hint.
const TEXTS = {
  it: {
    seal: (max) => `Il file è troppo grande per essere cifrato: il massimo è ${max}.`,
    open: (max) => `Il file .vault è troppo grande per essere aperto: il massimo è ${max}.`,
  },
  en: {
    seal: (max) => `The file is too large to be encrypted: the maximum is ${max}.`,
    open: (max) => `The .vault file is too large to be opened: the maximum is ${max}.`,
  },
};

const textsFor = (lang) => (lang === 'en' ? TEXTS.en : TEXTS.it);

// Throws the plain message when `file` is larger than the page can seal.
export function checkSealSize(file, lang) {
  if (file.size > MAX_SEAL_BYTES) throw new Error(textsFor(lang).seal(formatBytes(MAX_SEAL_BYTES)));
}

// Throws the plain message when a .vault file is larger than the page can read.
export function checkVaultFileSize(file, lang) {
  if (file.size > MAX_VAULT_TEXT_BYTES) throw new Error(textsFor(lang).open(formatBytes(MAX_VAULT_TEXT_BYTES)));
}
