// The PDF recap card and the PDF view's button follow the vault recap.
import { t } from '../i18n/i18n.js';
import { formatBytes, formatDate } from '../i18n/format.js';
import { displayText } from '../feedback/display-text.js';

export function recapDetailsText(doc) {
  const maxOpens = Number(doc.maxOpens) || 0;
  return [
    formatBytes(doc.size),
    doc.expiresAt ? formatDate(doc.expiresAt) : t('details.none'),
    maxOpens > 0 ? `${maxOpens} max` : t('create.unlimited'),
  ].join(' · ');
}

export function updatePdfRecapCard(recap) {
  const card = document.getElementById('pdfRecapCard');
  const title = document.getElementById('pdfRecapFile');
  const details = document.getElementById('pdfRecapDetails');
  const button = document.getElementById('downloadRecapPdfBtn2');
  const ready = Boolean(recap?.doc);
  card?.classList.toggle('is-ready', ready);
  if (button) button.disabled = !ready;
  if (title) title.textContent = ready ? `PDF: ${displayText(recap.doc.fileName)}` : t('pdf.emptyTitle');
  if (details) details.textContent = ready ? recapDetailsText(recap.doc) : t('pdf.emptyText');
}
