// The desktop host's bridge as the page finds it, and the few operations the
// page's shared folders ask of it directly (saving a file out, the window's
// buttons). Everything about a named file lives in native-vault.js.
import { OPERATIONS } from './protocol.js';

// The global object's `core` first, the internal object second.
export function findHostBridge(scope = globalThis) {
  const core = scope?.__VELMORA__?.core;
  if (core && typeof core.invoke === 'function') return core;
  const internals = scope?.__VELMORA_INTERNALS__;
  if (internals && typeof internals.invoke === 'function') return internals;
  return null;
}

// What the desktop prefers ({ language, colorScheme }), as the desktop host
// hands it over before the page's script runs; null outside the host.
export function desktopPreferences(scope = globalThis) {
  const desktop = scope?.__VELMORA_DESKTOP__;
  return desktop && typeof desktop === 'object' ? desktop : null;
}

// Whether the host hands the page the files dropped on the window or given
// on its command line (host-files.js).
export const hostHandsFiles = (scope = globalThis) => Boolean(scope?.__VELMORA__?.files);

// The save dialog proposing `defaultPath`: the chosen path, or what the host
// answered for a dismissed dialog (null).
export function askSavePath(bridge, defaultPath) {
  return bridge.invoke(OPERATIONS.saveDialog, { options: { defaultPath } });
}

// Writes `bytes` to `path`, a path this window's save dialog answered.
export function writeHostFile(bridge, path, bytes) {
  return bridge.invoke(OPERATIONS.writeFile, bytes, {
    headers: { path: encodeURIComponent(path), options: '{}' },
  });
}

// A window operation of a host that offers the page a window bridge
// (`window.vaultHost`: minimize, toggleMaximize, close; the desktop host's
// also startMove and showMenu, for its title bar), or null.
export function windowOperation(name, scope = globalThis) {
  const bridge = scope.vaultHost;
  return bridge && typeof bridge[name] === 'function' ? () => bridge[name]() : null;
}

// Registers the page's answer to a close the desktop asks for (its close
// button, Alt+F4): `guard()` returns false when the page asks the user
// first. False where the host asks nothing of the page.
export function guardWindowClose(guard, scope = globalThis) {
  const bridge = scope.vaultHost;
  if (!bridge || typeof bridge.guardClose !== 'function') return false;
  bridge.guardClose(guard);
  return true;
}

// Tells the host the interface language, for the words it shows itself.
export function reportInterfaceLanguage(lang, scope = globalThis) {
  const bridge = findHostBridge(scope);
  if (!bridge) return Promise.resolve(null);
  return bridge.invoke(OPERATIONS.appSetLanguage, { lang: String(lang) }).catch(() => null);
}
