// A stored vault record in two parts: its descriptive members, which the
// File manager lists, searches and sorts on every draw, and its ciphertext,
// which only opening or exporting that one vault needs and which is nearly
// all of the record's bytes. Joining the parts gives back the record with
// every member in its place, so an export is byte for byte what was stored.
//
// The ciphertext is kept as a Blob of the member's JSON text between its
// quotes (for Base64, the text itself): no script string as long as the
// ciphertext is needed to write or read it, and a Blob member is what the
// .vault serializer and the decryption take as they are. A ciphertext stored
// as a plain value by earlier versions reads back as that value.

export const CIPHERTEXT_MEMBER = 'ciphertext';

// A slice of a disk-backed File (a .vault on disk) is kept as that File and
// the slice's range, and sliced again when read: WebKit's IndexedDB stores
// the whole file for a slice of a File (measured). Slices made here know
// where they come from.
const sliceSources = new WeakMap(); // slice -> { whole, start, end }

export function fileSlice(whole, start, end) {
  const slice = whole.slice(start, end);
  sliceSources.set(slice, { whole, start, end });
  return slice;
}

const isRange = (start, end) => Number.isSafeInteger(start) && Number.isSafeInteger(end) && 0 <= start && start <= end;

// Only plain objects are taken apart; anything else a store may have been
// given stays whole in the descriptive part.
function isPlainObject(value) {
  if (value === null || typeof value !== 'object') return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

// { meta, apart }: `meta` is the record without its ciphertext member (the
// record itself when it has none); `apart` is null or { at, ciphertext }: the
// member's value exactly as given, and its place among the record's members.
// Objects are rebuilt with Object.fromEntries, which keeps a member named
// "__proto__" a member.
export function splitRecord(record) {
  if (!isPlainObject(record) || !Object.hasOwn(record, CIPHERTEXT_MEMBER)) return { meta: record, apart: null };
  const entries = Object.entries(record);
  const at = entries.findIndex(([key]) => key === CIPHERTEXT_MEMBER);
  entries.splice(at, 1);
  return { meta: Object.fromEntries(entries), apart: { at, ciphertext: record[CIPHERTEXT_MEMBER] } };
}

const BASE64_TEXT = /^[A-Za-z0-9+/=]*$/;

// A ciphertext up to this many characters is kept inline, as the string
// itself: the browser keeps every Blob of a database as a file of its own
// (WebKit: one file per 1 KB record, 100,000 of them), and so small a string
// costs the page nothing to hold.
export const INLINE_CIPHERTEXT_CHARS = 64 * 1024;

// The ciphertext part as kept: a small string stays as it is; a larger one
// becomes a Blob of its escaped text (Base64 has nothing to escape, so the
// usual text is not copied by an escaper); a Blob stays as it is (it already
// stands for such a text); any other value, which only a damaged record
// holds, is kept as it was given.
export function storedPart(apart) {
  const source = apart?.ciphertext instanceof Blob ? sliceSources.get(apart.ciphertext) : undefined;
  if (source) return { at: apart.at, ciphertext: source.whole, start: source.start, end: source.end };
  if (!apart || typeof apart.ciphertext !== 'string' || apart.ciphertext.length <= INLINE_CIPHERTEXT_CHARS)
    return apart;
  const value = apart.ciphertext;
  const text = BASE64_TEXT.test(value) ? value : JSON.stringify(value).slice(1, -1);
  return { at: apart.at, ciphertext: new Blob([text]) };
}

// The whole record from its parts. A place beyond the members left (a member
// removed since) puts the ciphertext last.
export function joinRecord(meta, apart) {
  if (!apart || !isPlainObject(meta)) return meta;
  const entries = Object.entries(meta).filter(([key]) => key !== CIPHERTEXT_MEMBER);
  const at = Number.isInteger(apart.at) ? Math.min(Math.max(apart.at, 0), entries.length) : entries.length;
  const { ciphertext, start, end } = apart;
  const value = ciphertext instanceof Blob && isRange(start, end) ? fileSlice(ciphertext, start, end) : ciphertext;
  entries.splice(at, 0, [CIPHERTEXT_MEMBER, value]);
  return Object.fromEntries(entries);
}

// Whether `apart` (of a record about to be written) holds the ciphertext
// `stored` (as kept) already holds, in the same place.
export function holdsStoredPart(apart, stored) {
  if (!apart || !stored || apart.at !== stored.at) return false;
  if (apart.ciphertext === stored.ciphertext) return true;
  const source = sliceSources.get(apart.ciphertext);
  return source?.whole === stored.ciphertext && source.start === stored.start && source.end === stored.end;
}

// In the desktop app a large ciphertext lives in a file of the library the
// host keeps (ui/host/library-files.js), and the record holds in its place a
// reference to that file, { libraryFile: id }: kept apart like any
// ciphertext, and given back as it is. Only the host can open or export it.
export const LIBRARY_FILE_MEMBER = 'libraryFile';

export const libraryFileReference = (id) => ({ [LIBRARY_FILE_MEMBER]: id });

// The id of the library file a record's ciphertext is, or null.
export function libraryFileOf(record) {
  const value = isPlainObject(record) ? record[CIPHERTEXT_MEMBER] : null;
  const id = isPlainObject(value) ? value[LIBRARY_FILE_MEMBER] : undefined;
  return typeof id === 'string' && id !== '' ? id : null;
}

// The members a File manager card shows and its search and sort read (the
// name, size, dates, open rules and key length), with the record's id: the
// compact record the listing reads, a few dozen bytes per vault. Members are
// copied as stored, in their order, so their types are judged as on the
// record itself (a damaged record's card is as damaged); a value that is not
// a plain object is its own card.
export const CARD_MEMBERS = [
  'id',
  'displayName',
  'fileName',
  'size',
  'createdAt',
  'expiresAt',
  'maxOpens',
  'openCount',
  'keyLength',
];

export function cardOf(meta) {
  if (!isPlainObject(meta)) return meta;
  const card = {};
  for (const key of Object.keys(meta)) if (CARD_MEMBERS.includes(key)) card[key] = meta[key];
  return card;
}

// The record with a small Blob ciphertext (the text of a .vault's member, as
// the worker or the host hands it) read into the string it stands for, so
// it is kept inline (storedPart); any other record as it is.
export async function withSmallCiphertextInline(record) {
  if (!isPlainObject(record)) return record;
  const value = record[CIPHERTEXT_MEMBER];
  if (!(value instanceof Blob) || value.size > INLINE_CIPHERTEXT_CHARS) return record;
  const text = await value.text();
  const inline = BASE64_TEXT.test(text) ? text : JSON.parse(`"${text}"`);
  return Object.fromEntries(Object.entries(record).map(([key, v]) => [key, key === CIPHERTEXT_MEMBER ? inline : v]));
}
