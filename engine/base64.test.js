import { test } from 'node:test';
import assert from 'node:assert/strict';
import { base64ToBytes, bytesToBase64, decodeBase64Chunked, encodeBase64Chunked, nativeBase64 } from './base64.js';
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
