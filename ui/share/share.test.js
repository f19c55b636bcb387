import { test } from 'node:test';
import assert from 'node:assert/strict';
import { routeDrop, isVaultFileName } from './drop-routing.js';
import { createDragDepth } from './drag-depth.js';
import { sharedIdFrom, isOwnShareLink } from './shared-id.js';
import { buildShareLink } from '../../engine/share-link.js';

const f = (name) => ({ name });

test('drop routing', () => {
  const cases = [
    ['a drop zone keeps its drop', [f('a.vault')], { onDropZone: true }, { action: 'zone' }],
    ['no files (text) does nothing', [], {}, { action: 'none' }],
    ['absent file list does nothing', undefined, {}, { action: 'none' }],
    ['vault files are imported, others ignored', [f('a.vault'), f('doc.pdf'), f('b.vault')], {}, { action: 'import', files: [f('a.vault'), f('b.vault')] }],
    ['capitalised extension counts', [f('REPORT.VAULT')], {}, { action: 'import', files: [f('REPORT.VAULT')] }],
    ['mixed case counts', [f('x.VaUlT')], {}, { action: 'import', files: [f('x.VaUlT')] }],
    ['other files: the first goes to Create', [f('one.pdf'), f('two.txt')], {}, { action: 'create', file: f('one.pdf') }],
    ['".vault" inside the name is not an extension', [f('a.vault.txt')], {}, { action: 'create', file: f('a.vault.txt') }],
    ['a name that is only ".vault" is a vault file', [f('.vault')], {}, { action: 'import', files: [f('.vault')] }],
    ['"vault" without the dot is not', [f('myvault')], {}, { action: 'create', file: f('myvault') }],
  ];
  for (const [label, files, options, expected] of cases) assert.deepEqual(routeDrop(files, options), expected, label);
  assert.equal(isVaultFileName(undefined), false);
});

test('drag depth rises and falls with nested enters and leaves, never below 0', () => {
  const depth = createDragDepth();
  const steps = [
    ['enter', 1], ['enter', 2], ['leave', 1], ['enter', 2], ['leave', 1], ['leave', 0],
    ['leave', 0], ['leave', 0], ['enter', 1], ['enter', 2], ['reset', 0], ['leave', 0], ['enter', 1],
  ];
  for (const [op, expected] of steps) assert.equal(depth[op](), expected, op);
  assert.equal(depth.value, 1);
});

test('the shared id read from an address', () => {
  const cases = [
    ['http://127.0.0.1:8000/index.html?v=abc-1', 'abc-1'],
    ['velmora://app/index.html?v=0f8fad5b-d9cb-469f-a165-70867728950e', '0f8fad5b-d9cb-469f-a165-70867728950e'],
    ['http://h/index.html?v=', ''],
    ['http://h/index.html', ''],
    ['http://h/index.html?x=1&v=a+b%26c#frag', 'a b&c'],
    ['http://h/index.html?v=first&v=second', 'first'],
    ['not a url', ''],
  ];
  for (const [address, id] of cases) assert.equal(sharedIdFrom(address), id, address);
});

test('a built share link round-trips its id, however unusual', () => {
  for (const id of ['plain', 'a b&c=d', 'è/ü?#', '1700000000000-k3j9z']) {
    const link = buildShareLink(id, 'velmora://app/index.html?old=1#x');
    assert.equal(sharedIdFrom(link), id);
    assert.ok(isOwnShareLink(link, 'velmora://app/index.html'));
  }
});

test('own share links are recognised by origin and path', () => {
  const page = 'velmora://app/index.html?v=old';
  const cases = [
    ['velmora://app/index.html?v=x', true],
    ['?v=x', true],
    ['velmora://app/index.html?v=', false],
    ['velmora://app/other.html?v=x', false],
    ['https://example.org/index.html?v=x', false],
    ['velmora://app/index.html', false],
    ['velmora://other/index.html?v=x', false],
  ];
  for (const [href, own] of cases) assert.equal(isOwnShareLink(href, page), own, href);
});
