// Counts drag-enter events not yet matched by drag-leave events. Every element
// under the pointer sends its own pair, so the count reaches 0 only when the
// drag has left the window; it never goes below 0.
export function createDragDepth() {
  let depth = 0;
  return {
    enter() {
      depth += 1;
      return depth;
    },
    leave() {
      depth = Math.max(0, depth - 1);
      return depth;
    },
    reset() {
      depth = 0;
      return depth;
    },
    get value() {
      return depth;
    },
  };
}
