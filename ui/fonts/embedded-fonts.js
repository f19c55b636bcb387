// The Inter faces travel inside the page as Base64 woff2 bytes in an inert
// JSON block. The faces the start-up text needs (latin) are built from their
// bytes before the body is laid out: the first paint already uses Inter, and
// no font load holds back the page's load event. The latin-ext faces follow
// just after the page has loaded; only names with those letters need them.
// (WebKit decodes every face of a family as soon as the family is used,
// whatever its unicode-range, so listing latin-ext up front costs every start.)
import { base64ToBytes } from '../../engine/base64.js';

export const FONT_BLOCK_ID = 'interFaces';

// Adds each face to `fonts`; a face that cannot be built is left out and the
// text falls back to the next family in the stack.
export function registerFaces(faces, fonts, FontFaceType) {
  let added = 0;
  for (const face of faces) {
    try {
      fonts.add(
        new FontFaceType(face.family, base64ToBytes(face.data), {
          weight: String(face.weight),
          style: face.style,
          unicodeRange: face.unicodeRange,
        }),
      );
      added++;
    } catch {
      // A broken face must not stop the page from starting.
    }
  }
  return added;
}

// Reads the block, registers the start-up faces at once and the deferred ones
// on the task after the load event.
export function registerEmbeddedFonts(doc = document, win = window) {
  let faces;
  try {
    faces = JSON.parse(doc.getElementById(FONT_BLOCK_ID)?.textContent ?? '[]');
  } catch {
    return;
  }
  if (!Array.isArray(faces) || !doc.fonts || typeof win.FontFace !== 'function') return;
  registerFaces(
    faces.filter((f) => !f.deferred),
    doc.fonts,
    win.FontFace,
  );
  const later = faces.filter((f) => f.deferred);
  if (!later.length) return;
  const registerLater = () => win.setTimeout(() => registerFaces(later, doc.fonts, win.FontFace), 0);
  if (doc.readyState === 'complete') registerLater();
  else win.addEventListener('load', registerLater, { once: true });
}
