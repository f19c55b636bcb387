// Reveal buttons switch their password field between hidden and plain text.
export function initRevealButtons() {
  for (const btn of document.querySelectorAll('.win-field__reveal[data-toggle-for]')) {
    btn.addEventListener('click', () => {
      const field = document.getElementById(btn.dataset.toggleFor);
      if (!field) return;
      field.type = field.type === 'password' ? 'text' : 'password';
      btn.setAttribute('aria-pressed', String(field.type === 'text'));
    });
  }
}
