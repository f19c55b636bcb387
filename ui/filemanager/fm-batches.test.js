import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nextBatchSize, CARDS_PER_BLOCK } from './fm-batches.js';

test('the next batch grows when the last was cheap and shrinks when it was dear, within bounds', () => {
  const cases = [
    // [last size, its cost in ms, next size]
    [200, 40, 200],
    [200, 20, 400],
    [200, 80, 100],
    [200, 0, 1000],
    [900, 10, 1000],
    [200, 1000, 50],
    [50, 400, 50],
  ];
  for (const [size, cost, next] of cases) assert.equal(nextBatchSize(size, cost), next, `${size} cards in ${cost} ms`);
});

test('a block of cards ends on a whole row at every usual column count', () => {
  for (const columns of [1, 2, 3, 4, 5, 6, 7, 8]) assert.equal(CARDS_PER_BLOCK % columns, 0, `${columns} columns`);
});
