// The Create view's expiry: the hidden input that holds its value and bounds
// (drawn by ui/create/expiry-control.js); the bounds follow the clock, and the
// value becomes the expiry to seal with.
import { computeClampedExpiry, expiryInputBounds } from '../../engine/expiry.js';
import { createExpiryControl } from './expiry-control.js';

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

// Draws the control of its own over the hidden input and refreshes the
// bounds once now and every time a part of it takes the focus.
export function setupExpiryField(input = field(), control = globalThis.document?.getElementById('expiryControl')) {
  if (!input) return;
  refreshExpiryMin();
  if (control) createExpiryControl(control, input, { onFocus: () => refreshExpiryMin() });
  else input.addEventListener('focus', () => refreshExpiryMin());
}
