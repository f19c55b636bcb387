// Open-limit chips of the Create view. The selection lives in memory for the
// life of the window and is read when Create is pressed.
let selectedMaxOpens = 0;

export function getSelectedMaxOpens() {
  return selectedMaxOpens;
}

// A chip's value; 0 (unlimited) when it carries none that reads as a number.
export function chipValue(chip) {
  const value = Number.parseInt(chip?.dataset?.value ?? '', 10);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export function selectMaxOpensChip(selector, chip) {
  for (const other of selector.querySelectorAll('.max-open-option')) {
    other.classList.remove('is-active');
    other.setAttribute('aria-pressed', 'false');
  }
  chip.classList.add('is-active');
  chip.setAttribute('aria-pressed', 'true');
  selectedMaxOpens = chipValue(chip);
}

export function setupMaxOpensChips(selector) {
  if (!selector) return;
  selector.addEventListener('click', (event) => {
    const chip = event.target.closest('.max-open-option');
    if (chip && selector.contains(chip)) selectMaxOpensChip(selector, chip);
  });
}
