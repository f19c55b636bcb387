// The file name proposed to the save dialog and to a browser download. Names
// come from vault files: control and bidirectional characters (which would
// disguise "invoice\u202Efdp.exe" as a PDF, or put a line break in a file
// name) and folder separators become "_", and the name is cut to what a
// Linux file system takes (255 bytes of UTF-8), keeping a short extension.
import { UNSAFE_NAME_CHARS, cutText } from '../feedback/display-text.js';

export const MAX_NAME_BYTES = 255;
const MAX_EXTENSION_CHARS = 16;
const REPLACEMENT = '_';
const encoder = new TextEncoder();

const utf8Length = (text) => encoder.encode(text).length;

// The longest start of `text` within `bytes` of UTF-8, whole characters only.
function cutToBytes(text, bytes) {
  let cut = cutText(text, bytes); // a character takes at least one byte
  while (utf8Length(cut) > bytes) cut = cutText(cut, cut.length - 1);
  return cut;
}

function clean(text) {
  return text.replace(UNSAFE_NAME_CHARS, REPLACEMENT).replaceAll('/', REPLACEMENT);
}

export function proposedSaveName(name) {
  if (typeof name !== 'string') return '';
  if (name.length <= MAX_NAME_BYTES && utf8Length(name) <= MAX_NAME_BYTES) return clean(name);
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 && name.length - dot <= MAX_EXTENSION_CHARS ? clean(name.slice(dot)) : '';
  const stemEnd = extension ? dot : name.length;
  const stem = clean(cutText(name, Math.min(stemEnd, MAX_NAME_BYTES)));
  return `${cutToBytes(stem, MAX_NAME_BYTES - utf8Length(extension)).trimEnd()}${extension}`;
}
