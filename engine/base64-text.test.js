import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Base64Text, PIECE_BYTES } from './base64-text.js';
import { base64ToBytes, bytesToBase64 } from './base64.js';
import { DECODE_CASES, patternBytes } from './fixtures/base64-cases.js';

const ascii = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
// Small pieces so short texts cross several piece boundaries.
const PIECES = [3, 6, 9, PIECE_BYTES];

test('made from bytes, the pieces joined are the Base64 of the whole, across piece boundaries', () => {
  for (const pieceBytes of [3, 6, 30]) {
    for (let length = 0; length <= 4 * pieceBytes + 1; length++) {
      const bytes = patternBytes(length);
      const text = Base64Text.fromBytes(bytes, pieceBytes);
      assert.equal(text.toString(), bytesToBase64(bytes), `${length} bytes, pieces of ${pieceBytes}`);
      assert.equal(text.length, text.toString().length, `${length} bytes, pieces of ${pieceBytes}`);
      assert.equal(text.decode(), bytes);
    }
  }
  for (const length of [PIECE_BYTES - 1, PIECE_BYTES, PIECE_BYTES + 1, 2 * PIECE_BYTES + 1]) {
    const bytes = patternBytes(length);
    const pieces = [...Base64Text.fromBytes(bytes).pieces()];
    assert.ok(pieces.every((piece) => piece.length <= (PIECE_BYTES / 3) * 4));
    assert.equal(pieces.join(''), bytesToBase64(bytes), `${length} bytes`);
  }
});

test('a piece that is not a multiple of 3 bytes is refused', () => {
  for (const pieceBytes of [0, 1, 4, -3])
    assert.throws(() => Base64Text.fromBytes(new Uint8Array(1), pieceBytes), RangeError);
});

// Text read from a document is printable ASCII without escapes: the decoder's
// cases of that kind decode piecewise exactly as whole.
test('read text decodes piecewise as the whole decoder does, padding and spaces included', () => {
  const readable = DECODE_CASES.filter(([input]) => /^[\x20-\x7e]*$/.test(input));
  const long = bytesToBase64(patternBytes(50));
  const extra = [
    [long, [...patternBytes(50)]],
    [long.replace(/(.{3})/g, '$1 '), [...patternBytes(50)]],
    [`  ${long.replace(/=+$/, '')}   `, [...patternBytes(50)]],
    [`${long.slice(0, 8)}=${long.slice(8)}`, null],
    [`${long.slice(0, 20)} = ${long.slice(20)}`, null],
    [`${long}=`, null],
    [`${long.slice(0, -1)} =  `, [...patternBytes(50)]],
    [`${long.slice(0, 21)}`, null],
    [`${long.slice(0, 12)}*${long.slice(12)}`, null],
  ];
  for (const [input, expected] of [...readable, ...extra]) {
    for (const pieceBytes of PIECES) {
      const text = Base64Text.fromAscii(ascii(input), pieceBytes);
      const label = `${JSON.stringify(input)}, pieces of ${pieceBytes}`;
      assert.equal(text.toString(), input, label);
      if (expected === null) {
        assert.throws(() => text.decode(), label);
        assert.throws(() => base64ToBytes(input), label);
      } else {
        assert.deepEqual([...base64ToBytes(input)], expected, label);
        assert.deepEqual([...text.decode()], expected, label);
      }
    }
  }
});

test('ASCII parts join to the text, made from bytes or read, and decoding reports its way to the total', () => {
  const asciiText = (parts) => Buffer.concat(parts.map((part) => Buffer.from(part))).toString('latin1');
  for (const partBytes of [3, 6, 30]) {
    for (const length of [0, 1, 2, 3, 4, 29, 30, 31, 61]) {
      const bytes = patternBytes(length);
      const label = `${length} bytes, parts of ${partBytes}`;
      const made = Base64Text.fromBytes(bytes);
      const reports = [];
      const parts = [...made.asciiParts(partBytes, (...r) => reports.push(r))];
      assert.ok(
        parts.every((part) => part.length <= (partBytes / 3) * 4),
        label,
      );
      assert.equal(asciiText(parts), bytesToBase64(bytes), label);
      assert.deepEqual(reports.at(-1) ?? [0, 0], [made.length, made.length], label);
      const read = Base64Text.fromAscii(ascii(bytesToBase64(bytes)), 6);
      assert.equal(asciiText([...read.asciiParts(partBytes)]), bytesToBase64(bytes), label);
      const decodeReports = [];
      assert.deepEqual(read.decode({ onProgress: (...r) => decodeReports.push(r) }), bytes, label);
      assert.deepEqual(decodeReports.at(-1), [read.length, read.length], label);
      assert.ok(
        decodeReports.every(([done], i) => i === 0 || done >= decodeReports[i - 1][0]),
        label,
      );
    }
  }
  assert.throws(() => [...Base64Text.fromBytes(new Uint8Array(3)).asciiParts(4)], RangeError);
});

test('a read text decoded over itself gives the bytes once and refuses any later use', () => {
  const bytes = patternBytes(100);
  const source = ascii(` ${bytesToBase64(bytes)}`);
  const text = Base64Text.fromAscii(source.subarray(1));
  const decoded = text.decode({ consume: true });
  assert.deepEqual(decoded, bytes);
  assert.equal(decoded.buffer, source.buffer, 'no second copy');
  assert.throws(() => text.decode(), /decoded over itself/);
  assert.throws(() => text.toString(), /decoded over itself/);
  assert.throws(() => [...text.asciiParts()], /decoded over itself/);
});
