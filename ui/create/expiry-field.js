// The Create view's expiry input: its bounds follow the clock, and its value
// becomes the expiry to seal with.
import { computeClampedExpiry, expiryInputBounds } from '../../engine/expiry.js';

const field = () => globalThis.document?.getElementById('expiresAt') ?? null;

// Sets the input's earliest and latest selectable minute (now, now + 24 h).
// The bounds only steer the picker; computeClampedExpiry enforces the limit.
export function refreshExpiryMin(now = Date.now()) {
  const input = field();
  if (!input) return;
  const { min, max } = expiryInputBounds(now);
  input.min = min;
  input.max = max;
}

// The expiry for a seal started now: { expiresAt, clamped }.
export function readClampedExpiry(now = Date.now()) {
  return computeClampedExpiry(field()?.value ?? '', now);
}

// Refreshes the bounds once now and every time the input takes the focus.
export function setupExpiryField(input = field()) {
  if (!input) return;
  refreshExpiryMin();
  input.addEventListener('focus', () => refreshExpiryMin());
}
