import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isStoreFull, storeHasRoom } from './store-full.js';

const named = (name, message = '') => Object.assign(new Error(message), { name });

test('quota, space and memory failures count as a full store; other failures do not', () => {
  const cases = [
    [new RangeError('Invalid string length'), true],
    [named('QuotaExceededError', 'The quota has been exceeded.'), true],
    [named('UnknownError', 'Failed to PutOrAdd in database because not enough space for domain'), true],
    [named('VersionError', 'The requested version (1) is less than the existing version (5).'), false],
    [named('DataError', "Evaluating the object store's key path did not yield a value."), false],
    [named('InvalidStateError', 'The database connection is closing.'), false],
    [null, false],
  ];
  for (const [error, full] of cases) assert.equal(isStoreFull(error), full, String(error?.message));
});

test('the store takes a read-back vault of any size where the estimate leaves room', async () => {
  const storage = (quota, usage) => ({ estimate: async () => ({ quota, usage }) });
  const cases = [
    [1000, storage(10_000, 7_000), true],
    [1000, storage(10_000, 8_500), false],
    // Beyond the longest script string: the store keeps the text as a Blob.
    [2 ** 32, storage(2 ** 40, 0), true],
    [2 ** 32, storage(2 ** 33, 2 ** 30), false],
    [1000, undefined, true],
    [1000, { estimate: async () => Promise.reject(new Error('no estimate')) }, true],
  ];
  for (const [size, store, room] of cases) assert.equal(await storeHasRoom(size, store), room, `${size}`);
});
