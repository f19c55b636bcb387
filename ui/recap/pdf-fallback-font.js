// DejaVu Sans travels inside the page as a gzip-compressed, Base64 text block
// (id "pdfFontRegular"); it is unpacked once, the first time a PDF is drawn,
// and handed to jsPDF as Base64 TrueType.
import { base64ToBytes, bytesToBase64 } from '../../engine/base64.js';

export const PDF_FONT_BLOCK_ID = 'pdfFontRegular';

let unpacked = null;

async function gunzip(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

async function unpack() {
  const block = document.getElementById(PDF_FONT_BLOCK_ID);
  const text = block?.textContent.trim();
  if (!text) return '';
  try {
    const packed = base64ToBytes(text);
    return bytesToBase64(block.dataset.encoding === 'gzip' ? await gunzip(packed) : packed);
  } catch (err) {
    console.warn('The PDF fallback font could not be unpacked:', err);
    return '';
  }
}

// Resolves to the font as Base64 TrueType, or '' when the page carries none
// (lines that need it then print their unknown characters as "?").
export function bundledFallbackFont() {
  unpacked ??= unpack();
  return unpacked;
}
