// jsPDF travels inside the page as an inert script block (id "jspdfSource")
// and is evaluated the first time a PDF is drawn, so parsing the 420 KB
// library is not part of every start-up. Nothing is fetched: the source is
// already in the document.
export const PDF_LIBRARY_SOURCE_ID = 'jspdfSource';

export function loadJsPdf() {
  if (typeof window.jspdf?.jsPDF === 'function') return window.jspdf.jsPDF;
  const source = document.getElementById(PDF_LIBRARY_SOURCE_ID);
  if (source?.textContent) {
    const script = document.createElement('script');
    script.textContent = source.textContent;
    document.head.append(script); // an inline script runs as it is inserted
    script.remove();
  }
  return typeof window.jspdf?.jsPDF === 'function' ? window.jspdf.jsPDF : null;
}
