import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildShareLink, isOwnShareLink, sharedIdFrom } from './share-link.js';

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
