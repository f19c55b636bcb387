// The Node reference of the .vault format as a command, for the large-file
// benchmark: the whole file in memory, node:crypto, the output flushed to
// disk. Files whose Base64 fits in one string go through the fixture's
// referenceSeal/referenceOpen and JSON as they are; larger ones use the same
// key and cipher calls with the Base64 converted in pieces (V8 strings stop
// at 2^29 characters).
//
//   VAULT_PASSWORD=... node bench/large/node-reference.mjs seal|open INPUT OUTPUT
import { createCipheriv, createDecipheriv, randomBytes, randomUUID } from 'node:crypto';
import { constants } from 'node:buffer';
import { closeSync, fsyncSync, openSync, readFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { referenceKey, referenceOpen, referenceSeal } from '../../engine/fixtures/reference-vault.js';

const [command, input, output] = process.argv.slice(2);
const password = process.env.VAULT_PASSWORD ?? '';
const PIECE = 3 << 20; // bytes per Base64 piece: a multiple of 3

function writeAll(file, parts) {
  const fd = openSync(file, 'w');
  for (const part of parts) writeSync(fd, part);
  fsyncSync(fd);
  closeSync(fd);
}

function sealInPieces(bytes) {
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const keyLength = 256;
  const cipher = createCipheriv(`aes-${keyLength}-gcm`, referenceKey(password, salt, keyLength), iv);
  const body = Buffer.concat([cipher.update(bytes), cipher.final(), cipher.getAuthTag()]);
  const head = {
    version: 1,
    format: 'velmora-web',
    algorithm: 'AES-GCM',
    keyLength,
    id: randomUUID(),
    fileName: path.basename(input),
    mimeType: 'application/octet-stream',
    size: bytes.length,
    createdAt: new Date().toISOString(),
    expiresAt: null,
    maxOpens: 0,
    openCount: 0,
    salt: salt.toString('base64'),
    iv: iv.toString('base64'),
  };
  const parts = [`${JSON.stringify(head).slice(0, -1)},"ciphertext":"`];
  for (let at = 0; at < body.length; at += PIECE) parts.push(body.subarray(at, at + PIECE).toString('base64'));
  parts.push('"}');
  return parts;
}

function openInPieces(text) {
  const marker = Buffer.from('"ciphertext":"');
  const start = text.indexOf(marker) + marker.length;
  const end = text.lastIndexOf('"');
  const doc = JSON.parse(`${text.subarray(0, start - marker.length).toString()}"ciphertext":""}`);
  const body = Buffer.allocUnsafe(Math.floor(((end - start) * 3) / 4));
  let length = 0;
  const step = (PIECE / 3) * 4;
  for (let at = start; at < end; at += step) {
    length += Buffer.from(text.subarray(at, Math.min(at + step, end)).toString('latin1'), 'base64').copy(body, length);
  }
  const key = referenceKey(password, Buffer.from(doc.salt, 'base64'), doc.keyLength ?? 256);
  const decipher = createDecipheriv(`aes-${doc.keyLength ?? 256}-gcm`, key, Buffer.from(doc.iv, 'base64'));
  decipher.setAuthTag(body.subarray(length - 16, length));
  return [decipher.update(body.subarray(0, length - 16)), decipher.final()];
}

const fitsOneString = (bytes) => Math.ceil(bytes / 3) * 4 < constants.MAX_STRING_LENGTH;

if (command === 'seal') {
  const bytes = readFileSync(input);
  if (fitsOneString(bytes.length + 16)) {
    writeAll(output, [JSON.stringify(referenceSeal(bytes, password, { fileName: path.basename(input) }))]);
  } else {
    writeAll(output, sealInPieces(bytes));
  }
} else if (command === 'open') {
  const text = readFileSync(input);
  writeAll(
    output,
    text.length < constants.MAX_STRING_LENGTH
      ? [referenceOpen(JSON.parse(text.toString()), password)]
      : openInPieces(text),
  );
} else {
  console.error('usage: node-reference.mjs seal|open INPUT OUTPUT');
  process.exit(2);
}
