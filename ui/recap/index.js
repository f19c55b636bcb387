// The PDF Recap view: PDF language selector, recap card, share link and
// button, all following the last created vault.
import { onLanguageApplied } from '../i18n/i18n.js';
import { preferences, setPdfLanguage } from '../../store/preferences.js';
import { getLastVault, onLastVaultChanged } from '../../store/last-vault.js';
import { updatePdfRecapCard } from './recap-card.js';
import { downloadVaultRecapPdf } from './recap-pdf.js';
import { showRecapShareLink } from './recap-share-link.js';

export { downloadVaultRecapPdf };

export function initRecapView() {
  const selector = document.getElementById('pdfLanguage');
  if (selector) {
    selector.value = preferences.pdfLang;
    selector.addEventListener('change', () => setPdfLanguage(selector.value));
  }
  document
    .getElementById('downloadRecapPdfBtn2')
    ?.addEventListener('click', () => downloadVaultRecapPdf(getLastVault()));
  onLastVaultChanged(updatePdfRecapCard);
  onLastVaultChanged(showRecapShareLink);
  onLanguageApplied(() => updatePdfRecapCard(getLastVault()));
  updatePdfRecapCard(getLastVault());
  showRecapShareLink(getLastVault());
}
