// Without a page: the selection still works and nothing is written. The DOM
// side is tested in the browser (tests/e2e/engine-ui-helpers.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { updateSecurityLevel } from './security-level.js';
import { refreshExpiryMin, readClampedExpiry } from './expiry-field.js';
import { getSelectedKeyLength } from '../../engine/security-levels.js';

test('the security level is selected without any view on the page', () => {
  assert.equal(globalThis.document, undefined);
  for (const [value, keyLength] of [
    ['1', 192],
    [9, 256],
    ['0', 128],
    [undefined, 256],
  ]) {
    assert.equal(updateSecurityLevel(value).keyLength, keyLength);
    assert.equal(getSelectedKeyLength(), keyLength);
  }
});

test('the expiry field helpers do nothing harmful without the field', () => {
  assert.equal(refreshExpiryMin(), undefined);
  assert.deepEqual(readClampedExpiry(), { expiresAt: null, clamped: false });
});
