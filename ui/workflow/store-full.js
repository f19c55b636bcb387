// Whether a failed store write means the vault is too large for the store
// (quota, disk space, or memory to hold the record), as opposed to a store
// that is broken. Only the first kind leaves the workflow done, with its file
// still on offer.
export function isStoreFull(error) {
  if (error instanceof RangeError) return true;
  if (error?.name === 'QuotaExceededError') return true;
  return /quota|not enough space|no space/i.test(String(error?.message ?? ''));
}
