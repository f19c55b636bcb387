#include "embed/page_scripts.h"

namespace velmora::embed {

std::string bridge_setup_script(std::string_view key) {
  return std::string(R"JS((() => {
  'use strict';
  const KEY = ')JS") +
         std::string(key) + R"JS(';
  const ENDPOINT = 'velmora://app/__ipc/';
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  async function invoke(command, payload = {}, options = {}) {
    const headers = new Headers((options && options.headers) || {});
    headers.set('Velmora-Call-Key', KEY);
    // A Blob body crashes WebKitGTK's custom-scheme reader: send its bytes instead.
    if (typeof Blob !== 'undefined' && payload instanceof Blob) payload = await payload.arrayBuffer();
    let body;
    if (isBytes(payload)) {
      body = payload;
      headers.set('Content-Type', 'application/octet-stream');
      headers.set('Velmora-Body-Length', String(payload.byteLength));
    } else {
      body = JSON.stringify(payload ?? {});
      headers.set('Content-Type', 'application/json');
    }
    const response = await fetch(ENDPOINT + encodeURIComponent(String(command)), {
      method: 'POST', headers, body, cache: 'no-store',
    });
    // A file's bytes come back raw, everything else as JSON. Asked `as: 'blob'`,
    // the bytes stay a Blob: no script buffer of them is made on this thread.
    if (response.ok && response.headers.get('Content-Type') === 'application/octet-stream') {
      if (options && options.as === 'blob') return response.blob();
      return new Uint8Array(await response.arrayBuffer());
    }
    const text = await response.text();
    // A failure answers { code, detail }: the code in its header, the detail as the body.
    if (!response.ok) {
      const error = new Error(text || `${command} failed with status ${response.status}`);
      error.code = response.headers.get('Velmora-Error') || 'io';
      error.detail = text;
      throw error;
    }
    return text === '' ? null : JSON.parse(text);
  }
  Object.defineProperty(window, '__VELMORA_INTERNALS__', { value: Object.freeze({ invoke }) });
})();
)JS";
}

std::string global_bridge_script() {
  return R"JS((() => {
  'use strict';
  const internals = window.__VELMORA_INTERNALS__;
  if (!internals) return;
  const invoke = internals.invoke;
  const text = (value) => (value === undefined ? '' : String(value));
  const freeze = (object) => {
    for (const value of Object.values(object)) if (value && typeof value === 'object') freeze(value);
    return Object.freeze(object);
  };
  const bridge = freeze({
    core: { invoke },
    dialog: {
      save: (options = {}) => invoke('dialog.save', { options }),
      message: (message) => invoke('dialog.message', { message: text(message) }),
      confirm: (message) => invoke('dialog.confirm', { message: text(message) }),
    },
    fs: {
      writeFile: (path, bytes, options = {}) => invoke(
        'fs.write_file',
        typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes,
        { headers: { path: encodeURIComponent(String(path)), options: JSON.stringify(options ?? {}) } },
      ),
    },
    files: {
      // `part`: { limit } or { offset, length }; `as: 'blob'` answers a Blob.
      read: (token, part = {}) => {
        const args = { token: String(token) };
        for (const name of ['limit', 'offset', 'length']) if (part && part[name] !== undefined) args[name] = part[name];
        return invoke('files.read', args, { as: part && part.as });
      },
    },
    opener: { openUrl: (url) => invoke('opener.open_url', { url: String(url) }) },
  });
  Object.defineProperty(window, '__VELMORA__', { value: bridge });
})();
)JS";
}

std::string link_click_script() {
  return R"JS((() => {
  'use strict';
  const internals = window.__VELMORA_INTERNALS__;
  if (!internals) return;
  const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    internals.invoke('opener.open_url', { url: url.href }).catch(() => {});
  });
})();
)JS";
}

std::string alert_script() {
  return R"JS((() => {
  'use strict';
  const internals = window.__VELMORA_INTERNALS__;
  if (!internals) return;
  const text = (value) => (value === undefined ? '' : String(value));
  window.alert = function alert(message) {
    internals.invoke('dialog.message', { message: text(message) }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return internals.invoke('dialog.confirm', { message: text(message) });
  };
})();
)JS";
}

std::string window_bridge_script() {
  return R"JS((() => {
  'use strict';
  const internals = window.__VELMORA_INTERNALS__;
  if (!internals) return;
  const call = (operation) => internals.invoke(operation, {}).then(() => undefined, () => undefined);
  let closeGuard = null;
  Object.defineProperty(window, 'vaultHost', {
    value: Object.freeze({
      minimize: () => call('window.minimize'),
      toggleMaximize: () => call('window.toggle_maximize'),
      close: () => call('window.close'),
      startMove: () => call('window.start_move'),
      showMenu: () => call('window.show_menu'),
      guardClose: (guard) => {
        closeGuard = typeof guard === 'function' ? guard : null;
      },
    }),
  });
  Object.defineProperty(window, '__VELMORA_CLOSE_REQUESTED__', {
    value: () => {
      try {
        return closeGuard ? closeGuard() !== false : true;
      } catch {
        return true;
      }
    },
  });
})();
)JS";
}

std::string desktop_preferences_script(std::string_view language, std::string_view color_scheme) {
  const std::string lang = language == "it" || language == "en" ? std::string(language) : "";
  const std::string scheme = color_scheme == "light" || color_scheme == "dark" ? std::string(color_scheme) : "";
  return "Object.defineProperty(window, '__VELMORA_DESKTOP__', { value: Object.freeze({ language: '" + lang +
         "', colorScheme: '" + scheme + "' }) });\n";
}

}  // namespace velmora::embed
