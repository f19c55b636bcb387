// Password strength meter of the Create view. It only informs: the create
// handler never looks at the score. Lengths are UTF-16 code units and the
// letter/digit rules look at ASCII only, so "é" counts as a symbol.
const STRENGTH_CLASSES = ['is-on-weak', 'is-on-mid', 'is-on-strong'];

export function scorePassword(password) {
  const text = String(password ?? '');
  if (text === '') return 0;
  let score = 0;
  if (text.length >= 8) score += 1;
  if (text.length >= 12) score += 1;
  if (/[A-Z]/.test(text) && /[a-z]/.test(text)) score += 1;
  if (/[0-9]/.test(text) && /[^A-Za-z0-9]/.test(text)) score += 1;
  return Math.min(score, 4);
}

// Class of every lit bar for a score; null when no bar is lit.
export function strengthClass(score) {
  if (score <= 0) return null;
  if (score === 1) return 'is-on-weak';
  if (score === 2) return 'is-on-mid';
  return 'is-on-strong';
}

// Lights the first `score` bars of the meter, counted from the left.
export function renderPasswordStrength(meter, password) {
  if (!meter) return;
  const score = scorePassword(password);
  const lit = strengthClass(score);
  [...meter.children].forEach((bar, index) => {
    bar.classList.remove(...STRENGTH_CLASSES);
    if (lit && index < score) bar.classList.add(lit);
  });
}
