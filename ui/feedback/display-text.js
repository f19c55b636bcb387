// Text from users, files, vaults and errors as it may be shown: drawn as a
// name (displayText) or placed into markup (escapeHtml).
//
// Names from vault files, as they may be drawn on screen. Stored names stay
// exactly as they are; only what is shown is changed:
// - bidirectional controls (which make "invoice\u202Efdp.exe" read as
//   "invoiceexe.pdf") and C0 controls and DEL are replaced, so a name cannot
//   pretend to be another or break a line;
// - a name is cut to DISPLAY_MAX_CHARS: a name of a million characters drawn
//   whole holds the page's layout for seconds.

export const DISPLAY_MAX_CHARS = 256;
export const ELLIPSIS = '\u2026';
export const SHOWN_CONTROL = '\uFFFD';

// Bidi embeddings, overrides and isolates, the LRM/RLM and ALM marks, C0 and DEL.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
export const UNSAFE_NAME_CHARS = /[\u0000-\u001F\u007F\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

// The first `max` UTF-16 units of a text, never ending inside a surrogate pair.
export function cutText(text, max) {
  if (text.length <= max) return text;
  let end = max;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

// The text to draw for a name; anything that is not a text draws as empty.
export function displayText(value, max = DISPLAY_MAX_CHARS) {
  if (typeof value !== 'string') return '';
  const cut = cutText(value, max);
  const shown = cut.replace(UNSAFE_NAME_CHARS, SHOWN_CONTROL);
  return cut.length < value.length ? `${shown}${ELLIPSIS}` : shown;
}

// Text from users, files, vaults and errors, made safe to place into markup.
const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>"']/g, (ch) => ENTITIES[ch]);
}
