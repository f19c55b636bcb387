// Where the engine's words come from. The engine raises refusals and builds
// badges already worded for the user, but the words belong to the interface:
// the page installs its translator and date formatter once at start (tests
// install their own). Until then a message is its key and a moment its text.
const defaultSource = Object.freeze({
  t: (key) => String(key),
  formatDate: (value) => String(value),
});

let source = defaultSource;

// `t(key, vars)` returns the text of a translation key with its `{name}`
// placeholders filled; `formatDate(value)` the display form of a moment.
// Pass nothing to go back to the default.
export function setMessageSource({ t, formatDate } = defaultSource) {
  if (typeof t !== 'function' || typeof formatDate !== 'function') {
    throw new TypeError('a message source needs t and formatDate functions');
  }
  source = { t, formatDate };
}

// Looked up on every call, so a message follows the language in force when
// it is made.
export function t(key, vars) {
  return source.t(key, vars);
}

export function formatDate(value) {
  return source.formatDate(value);
}
