// A share link names a stored vault by its id under the page's own address:
// scheme, host, port and path stay, query and fragment go, and the single
// query parameter `v` carries the id, form-encoded.
export function buildShareLink(id, pageAddress = globalThis.location?.href) {
  const url = new URL(String(pageAddress));
  url.hash = '';
  url.search = new URLSearchParams({ v: String(id) }).toString();
  return url.href;
}
