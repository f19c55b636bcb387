import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  base64ToBytes,
  bytesToBase64,
  decodeAsciiBase64Into,
  decodeBase64Chunked,
  encodeBase64Chunked,
  encodeBase64Into,
  nativeBase64,
} from './base64.js';
import { DECODE_CASES, ENCODE_LENGTHS, NON_TEXT_INPUTS, patternBytes } from './fixtures/base64-cases.js';

// Node 20 has no Uint8Array.prototype.toBase64; these tests exercise the
// fallback path here, and the browser tests compare it with the platform's.
test('without platform Base64 the engine uses the chunked path', () => {
  assert.equal(nativeBase64.encode, typeof Uint8Array.prototype.toBase64 === 'function');
  assert.equal(nativeBase64.decode, typeof Uint8Array.fromBase64 === 'function');
  if (!nativeBase64.encode) assert.equal(bytesToBase64, encodeBase64Chunked);
  if (!nativeBase64.decode) assert.equal(base64ToBytes, decodeBase64Chunked);
});

test('encoding matches the standard Base64 of the whole sequence across run boundaries', () => {
  for (const length of ENCODE_LENGTHS) {
    const bytes = patternBytes(length);
    const text = encodeBase64Chunked(bytes);
    assert.equal(text, Buffer.from(bytes).toString('base64'), `length ${length}`);
    assert.deepEqual(decodeBase64Chunked(text), bytes, `round trip, length ${length}`);
  }
});

test('encoding a view encodes only the viewed bytes', () => {
  const whole = patternBytes(40000);
  const view = whole.subarray(5, 35005);
  assert.equal(encodeBase64Chunked(view), Buffer.from(view).toString('base64'));
});

test('forgiving decoding: whitespace ignored, padding optional, anything else fails', () => {
  for (const [input, expected] of DECODE_CASES) {
    const label = JSON.stringify(input);
    if (expected === null) {
      assert.throws(() => decodeBase64Chunked(input), undefined, label);
    } else {
      const bytes = decodeBase64Chunked(input);
      assert.ok(bytes instanceof Uint8Array, label);
      assert.deepEqual(Array.from(bytes), expected, label);
    }
  }
});

test('values that are not text fail to decode and to encode', () => {
  for (const value of NON_TEXT_INPUTS) {
    assert.throws(() => decodeBase64Chunked(value), TypeError, String(value));
  }
  for (const value of [null, 'Zg==', [1, 2], new ArrayBuffer(2)]) {
    assert.throws(() => encodeBase64Chunked(value), TypeError);
  }
});

test('encoding into bytes writes the same text at the given place, decoding ASCII bytes gives the same bytes', () => {
  const ascii = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
  for (const length of ENCODE_LENGTHS) {
    const bytes = patternBytes(length);
    const expected = Buffer.from(bytes).toString('base64');
    const out = new Uint8Array(expected.length + 5).fill(0x2a);
    assert.equal(encodeBase64Into(bytes, out, 2), 2 + expected.length, `length ${length}`);
    assert.deepEqual(
      Buffer.from(out.subarray(2, 2 + expected.length)),
      Buffer.from(ascii(expected)),
      `length ${length}`,
    );
    assert.deepEqual([...out.subarray(0, 2), ...out.subarray(2 + expected.length)], [0x2a, 0x2a, 0x2a, 0x2a, 0x2a]);
    // Decoded over its own text, as into a separate array.
    const text = ascii(expected);
    assert.deepEqual(text.subarray(0, decodeAsciiBase64Into(text, text)), bytes, `in place, length ${length}`);
  }
  const asciiCases = DECODE_CASES.filter(([input]) => [...input].every((c) => c.charCodeAt(0) < 0x80));
  assert.ok(asciiCases.length > 20);
  for (const [input, expected] of asciiCases) {
    const label = JSON.stringify(input);
    for (const inPlace of [false, true]) {
      const text = ascii(input);
      const out = inPlace ? text : new Uint8Array(input.length);
      if (expected === null) {
        assert.throws(() => decodeAsciiBase64Into(text, out), SyntaxError, label);
      } else {
        assert.deepEqual([...out.subarray(0, decodeAsciiBase64Into(text, out))], expected, label);
      }
    }
  }
});
