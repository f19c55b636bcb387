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
// (`window.vaultHost`: minimize, toggleMaximize, close), or null.
export function windowOperation(name, scope = globalThis) {
  const bridge = scope.vaultHost;
  return bridge && typeof bridge[name] === 'function' ? () => bridge[name]() : null;
}
