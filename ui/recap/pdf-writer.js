// Thin adapter over a jsPDF document. The recap layout draws in Helvetica;
// a line holding characters Helvetica cannot encode (Greek, Cyrillic, ...) is
// drawn instead with the bundled DejaVu Sans, embedded into the PDF, so it
// prints readably and extracts as real text. Only user values can need it, and
// those are set in the normal face, so one face is bundled; a bold line that
// needed it would be drawn in that face too.
import { fitsWinAnsi, isWinAnsiChar, singleLine } from './pdf-text-encoding.js';

export const FALLBACK_FAMILY = 'DejaVuSans';

export function createPdfWriter(doc, loadFallbackFont) {
  let style = 'normal';
  let family = 'helvetica';
  let fallbackReady = null; // null: not tried; true/false after the first try

  function ensureFallback() {
    if (fallbackReady !== null) return fallbackReady;
    const data = loadFallbackFont?.();
    fallbackReady = Boolean(data);
    if (fallbackReady) {
      const file = `${FALLBACK_FAMILY}.ttf`;
      doc.addFileToVFS(file, data);
      doc.addFont(file, FALLBACK_FAMILY, 'normal');
    }
    return fallbackReady;
  }

  // Characters the fallback face lacks would vanish silently; print "?".
  function coveredByFallback(text) {
    const metadata = doc.getFont().metadata;
    if (typeof metadata?.characterToGlyph !== 'function') return text;
    return Array.from(text, (ch) => (metadata.characterToGlyph(ch.codePointAt(0)) ? ch : '?')).join('');
  }

  return {
    doc,
    setFillColor: (r, g, b) => doc.setFillColor(r, g, b),
    setTextColor: (r, g, b) => doc.setTextColor(r, g, b),
    roundedRect: (x, y, w, h, rx, ry, mode) => doc.roundedRect(x, y, w, h, rx, ry, mode),
    setFont(name, fontStyle) {
      family = name;
      style = fontStyle;
      doc.setFont(name, fontStyle);
    },
    setFontSize: (size) => doc.setFontSize(size),
    addPage: () => doc.addPage(),
    text(value, x, y) {
      const line = singleLine(value);
      if (fitsWinAnsi(line)) {
        doc.text(line, x, y);
        return;
      }
      if (!ensureFallback()) {
        doc.text(Array.from(line, (ch) => (isWinAnsiChar(ch.codePointAt(0)) ? ch : '?')).join(''), x, y);
        return;
      }
      doc.setFont(FALLBACK_FAMILY, 'normal');
      doc.text(coveredByFallback(line), x, y);
      doc.setFont(family, style);
    },
    textWidth: (value) => doc.getTextWidth(singleLine(value)),
    // A link annotation over the rectangle (top-left corner, points) to `url`.
    link: (x, y, width, height, url) => doc.link(x, y, width, height, { url: String(url) }),
    save: (fileName) => doc.save(fileName),
    bytes: () => new Uint8Array(doc.output('arraybuffer')),
  };
}
