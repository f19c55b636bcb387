// A busy button shows only a spinner; its own content is kept aside meanwhile.
import { t } from '../i18n/i18n.js';

const keptContent = new WeakMap();

export function setBtnBusy(btn, busy) {
  if (!btn) return;
  if (busy) {
    // Keep the width so the row does not jump while the spinner shows.
    const width = btn.getBoundingClientRect().width;
    if (width > 0) btn.style.minWidth = `${width}px`;
    keptContent.set(btn, [...btn.childNodes]);
    const spinner = document.createElement('span');
    spinner.className = 'win-btn__spinner';
    spinner.setAttribute('aria-hidden', 'true');
    btn.replaceChildren(spinner);
    btn.classList.add('is-busy');
    btn.setAttribute('aria-busy', 'true');
    btn.disabled = true;
    return;
  }
  const content = keptContent.get(btn);
  if (content) {
    keptContent.delete(btn);
    btn.replaceChildren(...content);
    // The content was out of the page during any language switch meanwhile.
    if (btn.dataset.i18n) btn.textContent = t(btn.dataset.i18n);
    for (const el of btn.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  }
  btn.style.minWidth = '';
  btn.classList.remove('is-busy');
  btn.removeAttribute('aria-busy');
  btn.disabled = false;
}
