// Guarded access to the page's Web Storage. A profile where storage is
// refused (or full) must not stop the application: reads then find nothing
// and writes report false.
function storage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key) {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key, value) {
  const store = storage();
  if (!store) return false;
  try {
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

// Calls `listener` when another window or tab of the origin changed `key`
// (or cleared the storage). The platform's storage event fires only once the
// new value reads back here, which a message of our own sent beside the
// write would not promise.
export function onStoredElsewhere(key, listener) {
  if (typeof globalThis.addEventListener !== 'function') return () => {};
  const handler = (event) => {
    if (event.key === key || event.key === null) listener();
  };
  globalThis.addEventListener('storage', handler);
  return () => globalThis.removeEventListener('storage', handler);
}
