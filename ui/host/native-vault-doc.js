// A .vault the host wrote or read, made into the document the store keeps:
// the members the host answered with (in the document's order) and the
// ciphertext's Base64 text as a Blob of the file's own bytes, read by range,
// put back in its place. The ciphertext never becomes a script buffer or
// string on the page's thread, and the Blob holds exactly the text the file
// holds, so an export writes the same bytes. A document whose ciphertext the
// host could not place (escaped text) is read whole and parsed, as a .vault
// from a file is.
import { readVaultBytes } from '../../engine/vault-reader.js';
import { fileSlice, joinRecord } from '../../store/vault-record-parts.js';
import { lendNamedFile, readNamedFile } from './native-vault.js';
import { hostFilesInput, takeHostFiles } from './host-file-input.js';

// WebKitGTK hands a custom-scheme answer to the page in small messages and
// makes the Blob of it at its end, on the page's thread: one answer of 85 MB
// held the page for 1.4-1.6 s (measured), answers of 2 MiB for at most ~35 ms
// each, in the same total time. The pieces joined make one Blob without a copy.
export const READ_PIECE_BYTES = 2 * 1024 * 1024;

const isCount = (value) => Number.isSafeInteger(value) && value >= 0;
const isPlace = (place) => isCount(place?.offset) && isCount(place?.length) && isCount(place?.at);

// The file behind `token` as a disk-backed File the host lends the page, or
// null: the page reads nothing of it, and a slice of it stored goes from the
// file to the store without passing through the page.
export function lendVaultFile(token, { lend = lendNamedFile, page = globalThis.document } = {}) {
  if (!page) return Promise.resolve(null);
  return lend(token, () => takeHostFiles(hostFilesInput(page))).catch(() => null);
}

// `described`: the host's { members, ciphertext? } of the file behind `token`
// (the seal's answer, or vaultParts'). `file`: that file as a disk-backed
// File (a chosen .vault, or lendVaultFile's), whose slice then stands for the
// ciphertext; without one, the text is read from the host in pieces.
export async function readNamedVaultDoc(
  token,
  described,
  { read = readNamedFile, pieceBytes = READ_PIECE_BYTES, file = null } = {},
) {
  const { members, ciphertext: place } = described ?? {};
  if (!members || typeof members !== 'object' || !isPlace(place)) return readVaultBytes(await read(token));
  if (file instanceof Blob && file.size >= place.offset + place.length) {
    const ciphertext = fileSlice(file, place.offset, place.offset + place.length);
    return joinRecord(members, { at: place.at, ciphertext });
  }
  const pieces = [];
  for (let done = 0; done < place.length || pieces.length === 0; done += pieceBytes) {
    const length = Math.min(pieceBytes, place.length - done);
    pieces.push(await read(token, { offset: place.offset + done, length, as: 'blob' }));
  }
  return joinRecord(members, { at: place.at, ciphertext: new Blob(pieces) });
}
