import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isStoreFull } from './store-full.js';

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
