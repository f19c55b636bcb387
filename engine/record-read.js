// Members of a vault document or stored record as the application reads them.
// A vault file is foreign input: a member of the wrong JSON type (an object
// where a number belongs, a number where a text belongs) counts as absent, so
// one damaged record can neither throw while it is listed, sorted or searched
// nor pass for something it is not. The record itself is never changed.

// A text member, or undefined.
export function textMember(value) {
  return typeof value === 'string' ? value : undefined;
}

// A number member: a finite JSON number, or a text that reads as one (older
// writers quoted counts); anything else, NaN-like texts included, is undefined.
export function numberMember(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

// The key a stored record is filed under in the store: a non-empty text, or a
// number a record from an older version may carry. Anything else is null.
export function recordKey(record) {
  const id = record?.id;
  if (typeof id === 'string') return id === '' ? null : id;
  if (typeof id === 'number' && Number.isFinite(id)) return id;
  return null;
}

// The label a record shows, searches and sorts by: its display name, else its
// file name, else the empty text.
export function recordLabel(record) {
  return textMember(record?.displayName) || textMember(record?.fileName) || '';
}
