// Toasts, dialogs, busy buttons, the context menu and plain-text escaping.
import './feedback.css';

export { toast } from './toast.js';
export { openModal, closeModal, confirmModal, promptModal, passwordModal } from './modal.js';
export { setBtnBusy } from './busy-button.js';
export { openContextMenu, closeContextMenu } from './context-menu.js';
export { escapeHtml } from './display-text.js';
export { createIcon } from './icon.js';
