import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as levels from './security-levels.js';

const { SECURITY_LEVELS, getSelectedKeyLength, levelForValue, setSelectedLevel } = levels;

test('three levels in slider order, with their labels and description keys', () => {
  assert.deepEqual(
    SECURITY_LEVELS.map(({ value, keyLength, label, descriptionKey }) => [value, keyLength, label, descriptionKey]),
    [
      [0, 128, 'AES-128-GCM', 'create.securityDesc128'],
      [1, 192, 'AES-192-GCM', 'create.securityDesc192'],
      [2, 256, 'AES-256-GCM', 'create.securityDesc'],
    ],
  );
  assert.ok(Object.isFrozen(SECURITY_LEVELS) && Object.isFrozen(SECURITY_LEVELS[0]));
});

test('a slider value picks its level; anything else picks 256 bits', () => {
  const cases = [
    [0, 128],
    ['0', 128],
    [1, 192],
    ['1', 192],
    [' 1 ', 192],
    [2, 256],
    ['2', 256],
    [3, 256],
    [-1, 256],
    [1.5, 256],
    ['abc', 256],
    ['', 256],
    [' ', 256],
    [undefined, 256],
    [null, 256],
    [NaN, 256],
    [{}, 256],
  ];
  for (const [value, keyLength] of cases) {
    assert.equal(levelForValue(value).keyLength, keyLength, JSON.stringify(value) ?? String(value));
  }
});

test('the selection starts at 256 bits and follows setSelectedLevel', () => {
  assert.equal(getSelectedKeyLength(), 256);
  assert.equal(levels.selectedKeyLength, 256);
  assert.equal(setSelectedLevel('0').label, 'AES-128-GCM');
  assert.equal(getSelectedKeyLength(), 128);
  assert.equal(levels.selectedKeyLength, 128);
  setSelectedLevel(7);
  assert.equal(getSelectedKeyLength(), 256);
});
