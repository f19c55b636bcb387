import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodePreview, isTextMime } from './preview.js';

const utf8 = (text) => new TextEncoder().encode(text);
const concat = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};

test('preview boundaries: whole up to 400 bytes, cut after', () => {
  const cases = [
    ['empty', new Uint8Array(0), '', false],
    ['400 ASCII bytes', utf8('a'.repeat(400)), 'a'.repeat(400), false],
    ['401 ASCII bytes', utf8('a'.repeat(400) + 'b'), 'a'.repeat(400), true],
    ['150 two-byte characters (300 bytes)', utf8('é'.repeat(150)), 'é'.repeat(150), false],
    ['200 two-byte characters (exactly 400 bytes)', utf8('é'.repeat(200) + 'x'), 'é'.repeat(200), true],
    // 399 ASCII bytes then "é": byte 400 is the first half of the character
    ['a character cut at byte 400', utf8('a'.repeat(399) + 'é'), 'a'.repeat(399) + '\uFFFD', true],
    // a three-byte character with two of its bytes inside the window
    ['a three-byte character cut after two bytes', utf8('a'.repeat(398) + '€'), 'a'.repeat(398) + '\uFFFD', true],
    ['a BOM is not shown', concat(new Uint8Array([0xef, 0xbb, 0xbf]), utf8('hello')), 'hello', false],
    ['malformed bytes become U+FFFD', new Uint8Array([0x61, 0xff, 0x62, 0xc3, 0x28]), 'a\uFFFDb\uFFFD(', false],
    ['markup stays text', utf8('<b>x</b>&amp;'), '<b>x</b>&amp;', false],
  ];
  for (const [name, bytes, text, truncated] of cases) {
    assert.deepEqual(decodePreview(bytes), { text, truncated }, name);
  }
});

test('text types: "text/" prefix or "json" anywhere, compared case-sensitively', () => {
  const cases = [
    ['text/plain', true],
    ['text/html', true],
    ['application/json', true],
    ['application/ld+json', true],
    ['application/jsonlines', true],
    ['image/png', false],
    ['application/octet-stream', false],
    ['Text/plain', false],
    ['application/JSON', false],
    ['', false],
  ];
  for (const [mime, expected] of cases) assert.equal(isTextMime(mime), expected, mime);
});

test('a vault without a usable media type is previewed as binary', () => {
  for (const mime of [undefined, null, 42, {}, ['text/plain'], { toString: () => 'text/plain' }]) {
    assert.equal(isTextMime(mime), false, String(mime));
  }
});
