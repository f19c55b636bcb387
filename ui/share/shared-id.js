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
