import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildShareLink } from './share-link.js';

test('the link keeps scheme, host, port and path and replaces query and fragment', () => {
  const cases = [
    ['velmora://app/index.html', 'a1b2', 'velmora://app/index.html?v=a1b2'],
    ['velmora://app/index.html?v=old&x=1#frag', 'new-id', 'velmora://app/index.html?v=new-id'],
    ['http://127.0.0.1:8123/index.html#top', 'x', 'http://127.0.0.1:8123/index.html?v=x'],
    ['http://localhost:9000/', 'x', 'http://localhost:9000/?v=x'],
    ['file:///home/u/velmora/index.html?debug', 'x', 'file:///home/u/velmora/index.html?v=x'],
  ];
  for (const [page, id, expected] of cases) assert.equal(buildShareLink(id, page), expected, page);
});

test('ids of imported vaults are form-encoded and read back unchanged', () => {
  const ids = ['a b', 'x&y=z', 'é/ü?#', '+%20', '1714000000000-abc123'];
  for (const id of ids) {
    const link = buildShareLink(id, 'velmora://app/index.html');
    const url = new URL(link);
    assert.equal(url.hash, '', id);
    assert.deepEqual([...url.searchParams.keys()], ['v'], id);
    assert.equal(url.searchParams.get('v'), id);
  }
  assert.equal(buildShareLink('a b&c', 'velmora://app/index.html'), 'velmora://app/index.html?v=a+b%26c');
});

test('a fresh UUID needs no escaping', () => {
  const id = '3f0e5c1a-9b7d-4c2e-8f10-1234567890ab';
  assert.equal(buildShareLink(id, 'velmora://app/index.html'), `velmora://app/index.html?v=${id}`);
});
