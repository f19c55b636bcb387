// Match hint under the confirm field. Its texts live with the workflow, not
// in the translation table: English when the UI speaks English, else Italian.
const MATCH_TEXTS = {
  it: { match: 'Le password coincidono.', mismatch: 'Le password non coincidono.' },
  en: { match: 'Passwords match.', mismatch: 'Passwords do not match.' },
};

export function passwordMatchState(password, confirm, lang) {
  const texts = lang === 'en' ? MATCH_TEXTS.en : MATCH_TEXTS.it;
  if (!confirm) return { text: '', error: false };
  if (password === confirm) return { text: texts.match, error: false };
  return { text: texts.mismatch, error: true };
}

export function renderPasswordMatch(hint, password, confirm, lang) {
  if (!hint) return;
  const state = passwordMatchState(password, confirm, lang);
  hint.textContent = state.text;
  hint.classList.toggle('is-error', state.error);
}
