// A share link names a stored vault by its id under the page's own address:
// scheme, host, port and path stay, query and fragment go, and the single
// query parameter `v` carries the id, form-encoded. This module builds such
// links and reads them back.
export function buildShareLink(id, pageAddress = globalThis.location?.href) {
  const url = new URL(String(pageAddress));
  url.hash = '';
  url.search = new URLSearchParams({ v: String(id) }).toString();
  return url.href;
}

// The vault id a page address carries in its `v` query parameter, decoded by
// the form-urlencoded rules; empty when absent.
export function sharedIdFrom(address) {
  try {
    return new URL(String(address)).searchParams.get('v') ?? '';
  } catch {
    return '';
  }
}

// Whether `href` is a share link into this same application page: same
// scheme, host, port and path as `pageAddress`, with a non-empty `v`. (URL
// origins of custom schemes are opaque, so they cannot be compared.)
export function isOwnShareLink(href, pageAddress) {
  try {
    const link = new URL(String(href), String(pageAddress));
    const page = new URL(String(pageAddress));
    return (
      link.protocol === page.protocol &&
      link.host === page.host &&
      link.pathname === page.pathname &&
      Boolean(link.searchParams.get('v'))
    );
  } catch {
    return false;
  }
}
