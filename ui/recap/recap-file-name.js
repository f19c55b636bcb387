// File name of a PDF recap: the sealed file's name made safe for any file
// system, cut to 48 characters, with "-recap.pdf" after it.
export function recapFileName(fileName) {
  const safe = (fileName || 'vault').replace(/[^A-Za-z0-9_.-]+/g, '-');
  return `${safe.slice(0, 48)}-recap.pdf`;
}
