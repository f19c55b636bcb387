// The key sizes offered by the security slider, and the one chosen. The
// choice lives in memory only: every start begins at 256 bits.

export const SECURITY_LEVELS = Object.freeze(
  [
    { value: 0, keyLength: 128, label: 'AES-128-GCM', descriptionKey: 'create.securityDesc128' },
    { value: 1, keyLength: 192, label: 'AES-192-GCM', descriptionKey: 'create.securityDesc192' },
    { value: 2, keyLength: 256, label: 'AES-256-GCM', descriptionKey: 'create.securityDesc' },
  ].map((level) => Object.freeze(level)),
);

const STRONGEST = SECURITY_LEVELS[SECURITY_LEVELS.length - 1];

export let selectedKeyLength = STRONGEST.keyLength;

// The level of a slider value; the 256-bit level for anything that is not
// one of the slider's values (missing, empty or not a number included).
export function levelForValue(value) {
  if (value === undefined || value === null) return STRONGEST;
  if (typeof value === 'string' && value.trim() === '') return STRONGEST;
  const n = Number(value);
  return SECURITY_LEVELS.find((level) => level.value === n) ?? STRONGEST;
}

export function getSelectedKeyLength() {
  return selectedKeyLength;
}

export function setSelectedLevel(sliderValue) {
  const level = levelForValue(sliderValue);
  selectedKeyLength = level.keyLength;
  return level;
}
