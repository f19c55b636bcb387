// The one dialog slot and its three dialogs: confirm, prompt and password.
// Titles, texts, labels and values are set as plain text, never as markup.
import { t } from '../i18n/i18n.js';
import { createIcon } from './icon.js';
import { setBtnBusy } from './busy-button.js';
import { focusOrigin, holdFocus, releaseFocus } from './dialog-focus.js';
import { focusAtStart, tellOutcome } from '../a11y/outcome-focus.js';

let escapeListener = null;
// Each opened dialog gets a new token; work that outlives its dialog checks
// the token before touching the slot again.
let currentToken = 0;

function modalRoot() {
  return document.getElementById('modalRoot');
}

export function closeModal() {
  currentToken += 1;
  modalRoot()?.replaceChildren();
  releaseFocus();
  if (escapeListener) {
    document.removeEventListener('keydown', escapeListener, true);
    escapeListener = null;
  }
}

function isOpen(token) {
  return token === currentToken;
}

// content: a Node, or markup built by the caller with escapeHtml.
// setup(box): runs once the dialog is in the page.
export function openModal(content, setup) {
  const trigger = focusOrigin();
  closeModal();
  const token = currentToken;
  const overlay = document.createElement('div');
  overlay.id = 'modalOverlay';
  overlay.className = 'win-modal-overlay';
  const box = document.createElement('div');
  box.className = 'win-modal';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  if (typeof content === 'string') box.innerHTML = content;
  else if (content) box.append(content);
  overlay.append(box);
  // Only a press that starts on the overlay itself closes the dialog.
  overlay.addEventListener('mousedown', (event) => {
    if (event.target !== overlay) return;
    // Kept from moving the focus to the page, which takes it back to the opener.
    event.preventDefault();
    closeModal();
  });
  escapeListener = (event) => {
    if (event.key === 'Escape') closeModal();
  };
  document.addEventListener('keydown', escapeListener, true);
  modalRoot()?.replaceChildren(overlay);
  setup?.(box, token);
  holdFocus(box, trigger);
  return token;
}

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = String(text ?? '');
  return el;
}

function button(id, look, label) {
  const btn = element('button', `win-btn win-btn--${look}`);
  btn.type = 'button';
  btn.id = id;
  btn.append(element('span', '', label));
  return btn;
}

function actionsRow(cancelBtn, confirmBtn) {
  const row = element('div', 'win-modal__actions');
  row.append(cancelBtn, confirmBtn);
  return row;
}

// { title, text, confirmLabel, danger, onConfirm }
export function confirmModal({ title, text, confirmLabel, danger = false, onConfirm } = {}) {
  const content = document.createDocumentFragment();
  const cancelBtn = button('modalCancelBtn', 'standard', t('modal.cancel'));
  const confirmBtn = button('modalConfirmBtn', danger ? 'danger' : 'accent', confirmLabel ?? t('modal.confirm'));
  content.append(
    element('h2', 'win-modal__title', title),
    element('p', 'win-modal__text', text),
    actionsRow(cancelBtn, confirmBtn),
  );
  openModal(content, () => {
    cancelBtn.addEventListener('click', closeModal);
    confirmBtn.addEventListener('click', () => {
      closeModal();
      onConfirm?.();
    });
  });
}

// { title, label, value, confirmLabel, onConfirm(text) }; the text is trimmed
// and a blank one is ignored.
export function promptModal({ title, label, value = '', confirmLabel, onConfirm } = {}) {
  const content = document.createDocumentFragment();
  const field = element('div', 'win-field');
  const fieldLabel = element('label', 'win-field__label', label);
  fieldLabel.htmlFor = 'modalPromptInput';
  const input = element('input', 'win-field__input');
  input.id = 'modalPromptInput';
  input.type = 'text';
  input.autocomplete = 'off';
  input.value = String(value ?? '');
  field.append(fieldLabel, input);
  const cancelBtn = button('modalCancelBtn', 'standard', t('modal.cancel'));
  const confirmBtn = button('modalConfirmBtn', 'accent', confirmLabel ?? t('modal.save'));
  content.append(element('h2', 'win-modal__title', title), field, actionsRow(cancelBtn, confirmBtn));

  const submit = () => {
    const text = input.value.trim();
    if (!text) return;
    closeModal();
    onConfirm?.(text);
  };
  openModal(content, () => {
    cancelBtn.addEventListener('click', closeModal);
    confirmBtn.addEventListener('click', submit);
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        submit();
      }
    });
    input.focus();
    input.select();
  });
}

// { title, text, placeholder, confirmLabel, onSubmit(password) → Promise }.
// A rejected promise keeps the dialog open and shows its message.
export function passwordModal({ title, text, placeholder = '', confirmLabel, onSubmit } = {}) {
  const content = document.createDocumentFragment();
  const heading = element('h2', 'win-modal__title');
  heading.append(createIcon('lock', 'win-modal__title-icon'), element('span', '', title));
  const row = element('div', 'win-field__row');
  const input = element('input', 'win-field__input');
  input.id = 'modalPasswordInput';
  input.type = 'password';
  input.autocomplete = 'current-password';
  input.placeholder = String(placeholder ?? '');
  const reveal = element('button', 'win-field__reveal');
  reveal.type = 'button';
  reveal.id = 'modalPasswordReveal';
  reveal.setAttribute('aria-label', t('field.reveal'));
  reveal.setAttribute('aria-pressed', 'false');
  reveal.append(createIcon('eye'));
  row.append(input, reveal);
  const error = element('div', 'win-field__hint is-error is-hidden');
  error.id = 'modalPasswordError';
  error.setAttribute('role', 'alert');
  const cancelBtn = button('modalCancelBtn', 'standard', t('modal.cancel'));
  const confirmBtn = button('modalConfirmBtn', 'accent', confirmLabel ?? t('modal.unlock'));
  // The refusal is told on the button, as a workflow's outcome (tellOutcome).
  confirmBtn.setAttribute('aria-describedby', error.id);
  content.append(heading, element('p', 'win-modal__text', text), row, error, actionsRow(cancelBtn, confirmBtn));

  let running = false;
  let token = 0;
  const submit = async () => {
    if (running) return;
    const password = input.value;
    if (password === '') return;
    const starter = focusAtStart();
    running = true;
    error.classList.add('is-hidden');
    setBtnBusy(confirmBtn, true);
    try {
      await onSubmit?.(password);
      if (isOpen(token)) closeModal();
    } catch (err) {
      if (isOpen(token)) {
        error.textContent = err?.message || t('open.errorWrongPassword');
        error.classList.remove('is-hidden');
        setBtnBusy(confirmBtn, false);
        tellOutcome({ line: error, starter, own: [confirmBtn], inDialog: true });
      }
    } finally {
      running = false;
    }
  };
  token = openModal(content, () => {
    cancelBtn.addEventListener('click', closeModal);
    confirmBtn.addEventListener('click', submit);
    reveal.addEventListener('click', () => {
      input.type = input.type === 'password' ? 'text' : 'password';
      reveal.setAttribute('aria-pressed', String(input.type === 'text'));
    });
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        submit();
      }
    });
    input.focus();
  });
}
