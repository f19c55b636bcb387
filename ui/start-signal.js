// The event the page dispatches on its document once the application's
// markup has been parsed: scripts/build-ui.mjs writes the script that
// dispatches it right after the markup, before the inert blocks that close
// the body (the PDF font, jsPDF, the worker), which are read only when used.
export const MARKUP_PARSED = 'velmora:markup-parsed';

export const markupParsedScript = () => `document.dispatchEvent(new Event(${JSON.stringify(MARKUP_PARSED)}));`;
