// The three user preferences. They are read once at start and then live in
// memory; the store is only written to during a run.
import { readStored, writeStored } from './local-storage.js';

export const PREF_KEYS = {
  lang: 'vault-lang',
  theme: 'vault-theme',
  pdfLang: 'vault-pdf-lang',
  activity: 'vault-activity',
};

export const preferences = { lang: 'it', theme: 'light', pdfLang: 'it' };

// Fills `preferences` from the store and returns it. A choice the user made
// is stored and always wins; until then the system's (`system.lang`: 'it' or
// 'en', `system.theme`: 'light' or 'dark', each absent when the system says
// nothing of use), else Italian and light. The PDF language, never chosen,
// follows the interface language read here, and keeps it for the whole run.
export function readPreferences(system = {}) {
  preferences.lang = readStored(PREF_KEYS.lang) || system.lang || 'it';
  preferences.theme = readStored(PREF_KEYS.theme) || system.theme || 'light';
  preferences.pdfLang = readStored(PREF_KEYS.pdfLang) || preferences.lang;
  return preferences;
}

export function toggleLanguage() {
  preferences.lang = preferences.lang === 'it' ? 'en' : 'it';
  writeStored(PREF_KEYS.lang, preferences.lang);
  return preferences.lang;
}

export function toggleTheme() {
  preferences.theme = preferences.theme === 'light' ? 'dark' : 'light';
  writeStored(PREF_KEYS.theme, preferences.theme);
  return preferences.theme;
}

export function setPdfLanguage(value) {
  preferences.pdfLang = String(value);
  writeStored(PREF_KEYS.pdfLang, preferences.pdfLang);
  return preferences.pdfLang;
}
