// The security slider's displays: the value pill, the status bar's encryption
// item and the description. Each write is skipped when its element is not on
// the page, so the selection works before (or without) the views.
import { onLanguageApplied, t } from '../i18n/i18n.js';
import { setSelectedLevel } from '../../engine/security-levels.js';

function writeText(id, text) {
  const el = globalThis.document?.getElementById(id);
  if (el) el.textContent = text;
}

export function updateSecurityLevel(value) {
  const level = setSelectedLevel(value);
  writeText('securityLevelLabel', level.label);
  writeText('statusEncryption', level.label);
  writeText('securityLevelDescription', t(level.descriptionKey));
  // Assistive technology reads the level, not the slider's 0, 1 or 2.
  globalThis.document?.getElementById('securityLevel')?.setAttribute('aria-valuetext', level.label);
  return level;
}

// Wires the slider: every input event (dragging included) selects its level,
// and after each language pass (which writes the 256-bit description into the
// description element) the selected level's description is put back.
export function setupSecurityLevel(slider = globalThis.document?.getElementById('securityLevel')) {
  if (!slider) return;
  slider.addEventListener('input', () => updateSecurityLevel(slider.value));
  onLanguageApplied(() => updateSecurityLevel(slider.value));
  updateSecurityLevel(slider.value);
}
