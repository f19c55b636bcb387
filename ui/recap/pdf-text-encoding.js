// Which characters the standard PDF fonts can print. jsPDF writes Helvetica
// with WinAnsiEncoding: printable ASCII, Latin-1 and a few typographic signs.
const WIN_ANSI_EXTRAS = new Set(Array.from('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ', (ch) => ch.codePointAt(0)));

export function isWinAnsiChar(code) {
  return (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || WIN_ANSI_EXTRAS.has(code);
}

export function fitsWinAnsi(text) {
  for (const ch of text) {
    if (!isWinAnsiChar(ch.codePointAt(0))) return false;
  }
  return true;
}

// A drawn line stays one line: control characters (line breaks, tabs) would
// make the writer break or print nothing, so they become blanks.
export function singleLine(text) {
  // eslint-disable-next-line no-control-regex -- matching control characters is the point
  return String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ');
}
