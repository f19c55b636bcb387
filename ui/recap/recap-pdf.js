// Drawing the recap with the jsPDF library bundled into the page. In the
// desktop host it is saved like every other file, through the save dialog
// (starting in the folder last used for PDFs) with a toast naming where it
// went; in a plain browser it is the browser's download under the recap's
// file name.
import { tLang } from '../i18n/i18n.js';
import { formatBytes, formatDate } from '../i18n/format.js';
import { preferences } from '../../store/preferences.js';
import { toast } from '../feedback/index.js';
import { downloadBlob, findHostBridge, NOT_SAVED } from '../saveout/index.js';
import { drawRecap } from './recap-layout.js';
import { createPdfWriter } from './pdf-writer.js';
import { recapFileName } from './recap-file-name.js';
import { loadJsPdf } from './pdf-library.js';
import { bundledFallbackFont } from './pdf-fallback-font.js';

export const PDF_LIBRARY_MISSING = 'jsPDF not available';

export function pdfLanguage() {
  return preferences.pdfLang === 'en' ? 'en' : 'it';
}

// Resolves to the PDF's file name (in the host: the path it was saved to), or
// null when nothing was produced or saved.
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
  if (findHostBridge(globalThis)) {
    const saved = await downloadBlob({ bytes: writer.bytes(), type: 'application/pdf' }, fileName);
    return typeof saved === 'string' && saved !== NOT_SAVED ? saved : null;
  }
  writer.save(fileName);
  return fileName;
}
