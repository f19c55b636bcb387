import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nextIndex } from './roving.js';

test('arrow, Home and End keys move within the items and wrap at both ends', () => {
  const cases = [
    // [key, at, count, orientation, expected]
    ['ArrowDown', 0, 5, 'vertical', 1],
    ['ArrowDown', 4, 5, 'vertical', 0],
    ['ArrowUp', 0, 5, 'vertical', 4],
    ['ArrowUp', 3, 5, 'vertical', 2],
    ['ArrowDown', -1, 5, 'vertical', 0], // focus not on an item yet
    ['ArrowUp', -1, 5, 'vertical', 4],
    ['Home', 3, 5, 'vertical', 0],
    ['End', 0, 5, 'vertical', 4],
    ['ArrowRight', 2, 3, 'horizontal', 0],
    ['ArrowLeft', 0, 3, 'horizontal', 2],
    ['Home', 2, 3, 'horizontal', 0],
    // Keys of the other direction, and every other key, are not ours.
    ['ArrowRight', 0, 5, 'vertical', null],
    ['ArrowDown', 0, 3, 'horizontal', null],
    ['Enter', 0, 3, 'horizontal', null],
    ['ArrowDown', 0, 0, 'vertical', null],
  ];
  for (const [key, at, count, orientation, expected] of cases) {
    assert.equal(nextIndex(key, at, count, orientation), expected, `${key} from ${at} of ${count} (${orientation})`);
  }
});
