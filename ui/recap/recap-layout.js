// The recap page as a sequence of drawing calls on a PDF writer. The writer is
// anything with jsPDF's drawing methods (the real library, or a recorder in
// tests); coordinates are points from the top-left corner, text y is the
// baseline.
import { recapTexts } from './recap-texts.js';

export const PAGE = { width: 595.28, height: 841.89, margin: 42 };
export const BODY_WIDTH = PAGE.width - 2 * PAGE.margin;
const VALUE_CHARS = 80;
const PAGE_BREAK_Y = 750;
const NEW_PAGE_Y = 50;

const COLORS = {
  header: [0, 120, 212],
  white: [255, 255, 255],
  warningFill: [255, 247, 237],
  warningText: [154, 52, 18],
  heading: [17, 24, 39],
  rowFill: [248, 250, 252],
  label: [71, 85, 105],
  value: [17, 24, 39],
};

// First 80 characters, counted by code point so no surrogate pair is split.
export function clipValue(value) {
  return Array.from(String(value ?? ''))
    .slice(0, VALUE_CHARS)
    .join('');
}

// Sections and rows of the recap. Size and dates use the interface formatters;
// labels and the "none"/"unlimited" words follow the PDF language.
export function recapSections(recap, { pdfLang, formatBytes, formatDate }) {
  const words = recapTexts(pdfLang);
  const vault = recap.doc ?? {};
  const maxOpens = Number(vault.maxOpens) || 0;
  return [
    {
      title: words.sectionFile,
      rows: [
        [words.name, vault.fileName || 'vault'],
        [words.type, vault.mimeType || 'application/octet-stream'],
        [words.size, formatBytes(vault.size)],
        [words.created, formatDate(vault.createdAt)],
      ],
    },
    {
      title: words.sectionRules,
      rows: [
        [words.expiration, vault.expiresAt ? formatDate(vault.expiresAt) : words.none],
        [words.opens, maxOpens > 0 ? `${maxOpens} max` : words.unlimited],
        [words.security, `AES-${vault.keyLength}-GCM`],
        [words.vaultId, vault.id],
      ],
    },
    {
      title: words.sectionAccess,
      rows: [
        [words.password, recap.password],
        // Printed as text and clickable: a link annotation to the share link.
        [words.shareLink, recap.link, { url: recap.link }],
      ],
    },
  ];
}

// Draws the whole recap on `pdf`. `subtitle` is the view subtitle in the PDF
// language, looked up by the caller from the interface table.
export function drawRecap(pdf, recap, { pdfLang, subtitle, formatBytes, formatDate }) {
  const words = recapTexts(pdfLang);
  const { margin } = PAGE;
  const width = BODY_WIDTH;

  pdf.setFillColor(...COLORS.header);
  pdf.roundedRect(margin, 60, width, 90, 12, 12, 'F');
  pdf.setTextColor(...COLORS.white);
  pdf.setFont('helvetica', 'bold');
  pdf.setFontSize(22);
  pdf.text(words.title, 62, 96);
  pdf.setFont('helvetica', 'normal');
  pdf.setFontSize(11);
  pdf.text(subtitle, 62, 120);

  pdf.setFillColor(...COLORS.warningFill);
  pdf.roundedRect(margin, 180, width, 45, 8, 8, 'F');
  pdf.setTextColor(...COLORS.warningText);
  pdf.setFont('helvetica', 'normal');
  pdf.setFontSize(10);
  pdf.text(words.warning, 58, 202);
  pdf.text(words.maxExpiry, 58, 216);

  return drawSections(pdf, recapSections(recap, { pdfLang, formatBytes, formatDate }), 245);
}

// Section titles and their rows from cursor y on; a row whose cursor has passed
// 750 starts a new page at 50. A row with a `url` also gets a link annotation
// over its printed value. Returns the cursor after the last section.
export function drawSections(pdf, sections, startY) {
  const { margin } = PAGE;
  let y = startY;
  for (const section of sections) {
    pdf.setTextColor(...COLORS.heading);
    pdf.setFont('helvetica', 'bold');
    pdf.setFontSize(13);
    pdf.text(section.title, margin, y);
    y += 18;
    for (const [label, value, extra] of section.rows) {
      if (y > PAGE_BREAK_Y) {
        pdf.addPage();
        y = NEW_PAGE_Y;
      }
      pdf.setFillColor(...COLORS.rowFill);
      pdf.roundedRect(margin, y - 10, BODY_WIDTH, 28, 5, 5, 'F');
      pdf.setFont('helvetica', 'bold');
      pdf.setFontSize(9);
      pdf.setTextColor(...COLORS.label);
      pdf.text(label, 52, y + 5);
      pdf.setFont('helvetica', 'normal');
      pdf.setFontSize(9);
      pdf.setTextColor(...COLORS.value);
      pdf.text(clipValue(value), 192, y + 5);
      if (extra?.url && typeof pdf.link === 'function') {
        const width = Math.min(BODY_WIDTH - 150, pdf.textWidth?.(clipValue(value)) ?? BODY_WIDTH - 150);
        pdf.link(192, y - 5, width, 14, extra.url);
      }
      y += 34;
    }
    y += 10;
  }
  return y;
}
