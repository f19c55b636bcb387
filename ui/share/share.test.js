import { test } from 'node:test';
import assert from 'node:assert/strict';
import { routeDrop, isVaultFileName } from './drop-routing.js';
import { createDragDepth } from './drag-depth.js';

const f = (name) => ({ name });

test('drop routing', () => {
  const cases = [
    ['a drop zone keeps its drop', [f('a.vault')], { onDropZone: true }, { action: 'zone' }],
    ['no files (text) does nothing', [], {}, { action: 'none' }],
    ['absent file list does nothing', undefined, {}, { action: 'none' }],
    [
      'vault files are imported, others ignored',
      [f('a.vault'), f('doc.pdf'), f('b.vault')],
      {},
      { action: 'import', files: [f('a.vault'), f('b.vault')] },
    ],
    ['capitalised extension counts', [f('REPORT.VAULT')], {}, { action: 'import', files: [f('REPORT.VAULT')] }],
    ['mixed case counts', [f('x.VaUlT')], {}, { action: 'import', files: [f('x.VaUlT')] }],
    [
      'other files: the first goes to Create',
      [f('one.pdf'), f('two.txt')],
      {},
      { action: 'create', file: f('one.pdf') },
    ],
    [
      '".vault" inside the name is not an extension',
      [f('a.vault.txt')],
      {},
      { action: 'create', file: f('a.vault.txt') },
    ],
    ['a name that is only ".vault" is a vault file', [f('.vault')], {}, { action: 'import', files: [f('.vault')] }],
    ['"vault" without the dot is not', [f('myvault')], {}, { action: 'create', file: f('myvault') }],
  ];
  for (const [label, files, options, expected] of cases) assert.deepEqual(routeDrop(files, options), expected, label);
  assert.equal(isVaultFileName(undefined), false);
});

test('drag depth rises and falls with nested enters and leaves, never below 0', () => {
  const depth = createDragDepth();
  const steps = [
    ['enter', 1],
    ['enter', 2],
    ['leave', 1],
    ['enter', 2],
    ['leave', 1],
    ['leave', 0],
    ['leave', 0],
    ['leave', 0],
    ['enter', 1],
    ['enter', 2],
    ['reset', 0],
    ['leave', 0],
    ['enter', 1],
  ];
  for (const [op, expected] of steps) assert.equal(depth[op](), expected, op);
  assert.equal(depth.value, 1);
});
