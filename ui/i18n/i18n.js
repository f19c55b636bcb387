// Text lookup, placeholder filling and the page-wide relabelling pass.
import { TRANSLATIONS, DESKTOP_TRANSLATIONS } from './translations.js';

const FALLBACK_LANGUAGE = 'it';

// The language in force for this window. Start-up sets it from the stored
// preference; any code is kept as given (the lookup falls back to Italian).
let currentLanguage = FALLBACK_LANGUAGE;

// Redraws of texts built from data, run in registration order after the
// relabelling of keyed elements.
const languageRedraws = [];

export function getLanguage() {
  return currentLanguage;
}

export function setLanguage(lang) {
  currentLanguage = String(lang ?? FALLBACK_LANGUAGE);
}

// In the desktop app some texts take the desktop's words (no browser, no
// upload, the host's own save dialog); set once at start.
let desktopWords = false;

export function useDesktopWords(on) {
  desktopWords = Boolean(on);
}

function templateFor(lang, key) {
  if (desktopWords) {
    const desktop = Object.hasOwn(DESKTOP_TRANSLATIONS, lang) ? DESKTOP_TRANSLATIONS[lang] : DESKTOP_TRANSLATIONS.it;
    if (Object.hasOwn(desktop, key)) return desktop[key];
  }
  const table = Object.hasOwn(TRANSLATIONS, lang) ? TRANSLATIONS[lang] : null;
  if (table && Object.hasOwn(table, key)) return table[key];
  if (Object.hasOwn(TRANSLATIONS[FALLBACK_LANGUAGE], key)) return TRANSLATIONS[FALLBACK_LANGUAGE][key];
  return key;
}

// Fills `{name}` placeholders one value at a time. The template is kept as a
// list of pieces; text that was inserted is marked and never searched again,
// so a value holding "$&", "$$" or "{new}" comes out exactly as given.
export function fillPlaceholders(template, vars) {
  if (vars == null) return template;
  let pieces = [{ text: template, inserted: false }];
  for (const [name, value] of Object.entries(vars)) {
    const placeholder = `{${name}}`;
    const insert = { text: String(value), inserted: true };
    const next = [];
    for (const piece of pieces) {
      if (piece.inserted || !piece.text.includes(placeholder)) {
        next.push(piece);
        continue;
      }
      piece.text.split(placeholder).forEach((part, i) => {
        if (i > 0) next.push(insert);
        if (part) next.push({ text: part, inserted: false });
      });
    }
    pieces = next;
  }
  return pieces.map((piece) => piece.text).join('');
}

// A count `n` among the values picks the plural form of the language:
// `key.one`, `key.few`... where the table has it (Intl.PluralRules' category
// for `n`), else `key` itself, which holds the general form.
const pluralRules = new Map();

function pluralKey(lang, key, vars) {
  const n = vars?.n;
  if (typeof n !== 'number' || !Number.isFinite(n)) return key;
  const known = Object.hasOwn(TRANSLATIONS, lang) ? lang : FALLBACK_LANGUAGE;
  if (!pluralRules.has(known)) pluralRules.set(known, new Intl.PluralRules(known));
  const form = `${key}.${pluralRules.get(known).select(n)}`;
  return Object.hasOwn(TRANSLATIONS[known], form) ? form : key;
}

export function tLang(lang, key, vars) {
  const language = String(lang);
  return fillPlaceholders(templateFor(language, pluralKey(language, String(key), vars)), vars);
}

export function t(key, vars) {
  return tLang(currentLanguage, key, vars);
}

// Registers a redraw for the language pass; returns a function that removes it.
export function onLanguageApplied(fn) {
  languageRedraws.push(fn);
  return () => {
    const index = languageRedraws.indexOf(fn);
    if (index >= 0) languageRedraws.splice(index, 1);
  };
}

// Relabels the whole page in the current language, then runs every
// registered redraw in order. A failing redraw does not stop the ones after
// it; its error is thrown once all have run.
export function applyLanguage() {
  const doc = globalThis.document;
  if (doc) relabelDocument(doc);
  const errors = [];
  for (const redraw of [...languageRedraws]) {
    try {
      redraw();
    } catch (err) {
      errors.push(err);
    }
  }
  if (errors.length === 1) throw errors[0];
  if (errors.length > 1) throw new AggregateError(errors, 'language redraws failed');
}

function relabelDocument(doc) {
  doc.documentElement.lang = currentLanguage;
  for (const el of doc.querySelectorAll('[data-i18n]')) {
    el.textContent = t(el.dataset.i18n);
  }
  for (const el of doc.querySelectorAll('[data-i18n-placeholder]')) {
    el.setAttribute('placeholder', t(el.dataset.i18nPlaceholder));
  }
  // Tooltips and the names of controls without a visible text of their own.
  for (const el of doc.querySelectorAll('[data-i18n-title]')) {
    el.setAttribute('title', t(el.dataset.i18nTitle));
  }
  for (const el of doc.querySelectorAll('[data-i18n-aria-label]')) {
    el.setAttribute('aria-label', t(el.dataset.i18nAriaLabel));
  }
  const english = currentLanguage === 'en';
  const flag = doc.getElementById('langFlag');
  if (flag) flag.textContent = english ? '🇬🇧' : '🇮🇹';
  const label = doc.getElementById('langLabel');
  if (label) label.textContent = english ? 'EN' : 'IT';
}
