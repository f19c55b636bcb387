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
import { bundledFallbackFont } from './pdf-fallback-font.js';

export const PDF_LIBRARY_MISSING = 'jsPDF not available';

export function pdfLanguage() {
  return preferences.pdfLang === 'en' ? 'en' : 'it';
}

// Resolves to the PDF's file name, or null when nothing was produced.
export async function downloadVaultRecapPdf(recap) {
  if (!recap?.doc) return null;
  const JsPdf = loadJsPdf();
  if (!JsPdf) {
    toast(PDF_LIBRARY_MISSING, 'error');
    return null;
  }
  const fallbackFont = await bundledFallbackFont();
  const lang = pdfLanguage();
  const doc = new JsPdf({ orientation: 'portrait', unit: 'pt', format: 'a4' });
  const writer = createPdfWriter(doc, () => fallbackFont);
  drawRecap(writer, recap, { pdfLang: lang, subtitle: tLang(lang, 'pdf.subtitle'), formatBytes, formatDate });
  const fileName = recapFileName(recap.doc.fileName);
  writer.save(fileName);
  return fileName;
}
