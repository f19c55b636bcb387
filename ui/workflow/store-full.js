// Whether a failed store write means the vault is too large for the store
// (quota, disk space, or memory to hold the record), as opposed to a store
// that is broken. Only the first kind leaves the workflow done, with its file
// still on offer.
// Room the store needs for a .vault of `size` bytes: its text, and as much
// again for the record as IndexedDB serialises it.
const STORE_FACTOR = 2;

// Whether the store may hold a .vault of `size` bytes read back whole: false
// past the room the storage estimate leaves; without an estimate, the write
// itself tells.
export async function storeHasRoom(size, storage = globalThis.navigator?.storage) {
  try {
    const { quota, usage } = (await storage?.estimate?.()) ?? {};
    if (Number.isFinite(quota) && Number.isFinite(usage)) return quota - usage >= size * STORE_FACTOR;
  } catch {
    return true;
  }
  return true;
}

export function isStoreFull(error) {
  if (error instanceof RangeError) return true;
  if (error?.name === 'QuotaExceededError') return true;
  return /quota|not enough space|no space/i.test(String(error?.message ?? ''));
}
