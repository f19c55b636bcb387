// Preview of recovered content in the Open view: at most the first 400 bytes,
// decoded as UTF-8 (malformed or cut sequences become U+FFFD, a leading BOM
// is dropped), shown as plain text for text types and as a notice otherwise.
export const PREVIEW_BYTES = 400;

export function decodePreview(bytes) {
  const head = bytes.subarray(0, PREVIEW_BYTES);
  const text = new TextDecoder('utf-8').decode(head);
  return { text, truncated: bytes.length > PREVIEW_BYTES };
}

// Case-sensitive on purpose. A vault without a usable media type (missing,
// or not a text) holds binary content as far as the preview is concerned.
export function isTextMime(mimeType) {
  if (typeof mimeType !== 'string') return false;
  return mimeType.startsWith('text/') || mimeType.includes('json');
}

// Fills the preview card; `binaryNotice` is the translated notice, and
// `noticeKey` its key, kept on the notice so a language switch can word it again.
export function renderOpenPreview(card, bytes, mimeType, binaryNotice, noticeKey = 'open.binary') {
  const isText = isTextMime(mimeType);
  const doc = card.ownerDocument;
  let block;
  if (isText) {
    const { text, truncated } = decodePreview(bytes);
    block = doc.createElement('pre');
    block.className = 'win-open-preview__text';
    block.textContent = truncated ? `${text}...` : text;
  } else {
    block = doc.createElement('p');
    block.className = 'win-open-preview__binary';
    block.dataset.noticeKey = noticeKey;
    block.textContent = binaryNotice;
  }
  card.replaceChildren(block);
}
