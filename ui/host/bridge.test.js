import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findHostBridge } from './bridge.js';

test('the bridge is looked up as the global core first, the internal object second', () => {
  const core = { invoke() {} };
  const internals = { invoke() {} };
  const cases = [
    [{}, null],
    [{ __VELMORA_INTERNALS__: internals }, internals],
    [{ __VELMORA__: { core }, __VELMORA_INTERNALS__: internals }, core],
    [{ __VELMORA__: {}, __VELMORA_INTERNALS__: internals }, internals],
    [{ __VELMORA__: { core: {} } }, null],
  ];
  for (const [scope, expected] of cases) assert.equal(findHostBridge(scope), expected);
});
