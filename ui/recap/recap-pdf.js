// Drawing the recap with the jsPDF library bundled into the page, and handing
// it to the browser as a download under the recap's file name.
import { tLang } from '../i18n/i18n.js';
import { formatBytes, formatDate } from '../i18n/format.js';
import { preferences } from '../../store/preferences.js';
import { toast } from '../feedback/index.js';
import { drawRecap } from './recap-layout.js';
import { createPdfWriter } from './pdf-writer.js';
import { recapFileName } from './recap-file-name.js';
import { loadJsPdf } from './pdf-library.js';

export const PDF_LIBRARY_MISSING = 'jsPDF not available';

// DejaVu Sans is inlined into the page as a Base64 data block at build time;
// read only when a line needs it.
function bundledFallbackFont() {
  return document.getElementById('pdfFontRegular')?.textContent.trim() || '';
}

export function pdfLanguage() {
  return preferences.pdfLang === 'en' ? 'en' : 'it';
}

export function downloadVaultRecapPdf(recap) {
  if (!recap?.doc) return null;
  const JsPdf = loadJsPdf();
  if (!JsPdf) {
    toast(PDF_LIBRARY_MISSING, 'error');
    return null;
  }
  const lang = pdfLanguage();
  const doc = new JsPdf({ orientation: 'portrait', unit: 'pt', format: 'a4' });
  const writer = createPdfWriter(doc, bundledFallbackFont);
  drawRecap(writer, recap, { pdfLang: lang, subtitle: tLang(lang, 'pdf.subtitle'), formatBytes, formatDate });
  const fileName = recapFileName(recap.doc.fileName);
  writer.save(fileName);
  return fileName;
}
