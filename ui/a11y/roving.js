// Where an arrow, Home or End key moves the focus in a row or column of
// items: wrapping at both ends, from nowhere to the first (or, going back,
// the last). Null for any other key, which the caller then leaves alone.
const STEPS = {
  vertical: { ArrowDown: 1, ArrowUp: -1 },
  horizontal: { ArrowRight: 1, ArrowLeft: -1 },
};

export function nextIndex(key, at, count, orientation = 'vertical') {
  if (count <= 0) return null;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  const step = STEPS[orientation]?.[key];
  if (!step) return null;
  if (at < 0 || at >= count) return step > 0 ? 0 : count - 1;
  return (at + step + count) % count;
}
