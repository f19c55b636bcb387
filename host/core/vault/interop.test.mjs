// The native tool and the page's engine read and write the same .vault files:
// each opens what the other seals, byte for byte, at every key length, the
// documents have the same members in the same order and form, and the native
// opener refuses exactly what decryptVault refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { decryptVault, encryptVault, VaultError } from '../../../engine/crypto.js';
import { serializeVault } from '../../../engine/vault-format.js';
import { readVaultBytes } from '../../../engine/vault-reader.js';
import { referenceKey, referenceSeal } from '../../../engine/fixtures/reference-vault.js';
import { gcm } from '@noble/ciphers/aes.js';
import { randomBytes } from 'node:crypto';
import { VAULT_MEMBERS } from '../../../engine/fixtures/frozen-vaults.js';

// Local times in documents are read in this zone by both sides.
process.env.TZ = 'Europe/Rome';

const buildDir = process.env.VELMORA_BUILD_DIR ?? path.resolve('build');
const TOOL = path.join(buildDir, 'velmora-vault-tool');
const PASSWORD = ' pässwörd 🔑 ';
const PIECE = 3 << 18; // the tool's piece size: bytes when sealing, characters when opening
const OPEN_EDGE = (2 * PIECE * 3) / 4 - 16; // a file whose ciphertext text is exactly two pieces long
const SIZES = [0, 1, 2, 17, 1000, PIECE - 1, PIECE, PIECE + 1, OPEN_EDGE - 1, OPEN_EDGE, OPEN_EDGE + 1, 3 * PIECE + 1];

function folder() {
  return mkdtempSync(path.join(tmpdir(), 'velmora-interop-'));
}

function bytesOf(size, seed = 1) {
  const bytes = new Uint8Array(size);
  let x = seed * 2654435761;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

function runTool(args, { password = PASSWORD, env = {} } = {}) {
  const result = spawnSync(TOOL, [...args, '--password-env', 'VAULT_PASSWORD'], {
    env: { ...process.env, ...env, VAULT_PASSWORD: password },
    encoding: 'utf8',
  });
  assert.ok(result.status === 0 || result.status === 1, `tool: ${result.stderr}`);
  return { ok: result.status === 0, out: JSON.parse(result.stdout) };
}

const withoutCiphertext = (doc) => {
  const { ciphertext, ...rest } = doc;
  return rest;
};
const shape = (doc) => Object.entries(doc).map(([name, value]) => [name, value === null ? 'null' : typeof value]);

test('the page opens what the tool seals, and the document is what the page would write', async () => {
  const dir = folder();
  try {
    for (const keyLength of [128, 192, 256]) {
      for (const size of SIZES) {
        const label = `${keyLength} bits, ${size} bytes`;
        const bytes = bytesOf(size, size + keyLength);
        writeFileSync(path.join(dir, 'in.bin'), bytes);
        const vaultPath = path.join(dir, 'in.bin.vault');
        const sealed = runTool([
          'seal',
          path.join(dir, 'in.bin'),
          vaultPath,
          '--key-length',
          String(keyLength),
          '--name',
          'Relazione è.pdf',
          '--type',
          'application/pdf',
        ]);
        assert.ok(sealed.ok, `${label}: ${JSON.stringify(sealed.out)}`);

        const text = readFileSync(vaultPath, 'utf8');
        const doc = JSON.parse(text);
        assert.equal(serializeVault(doc), text, label);
        assert.deepEqual(Object.keys(doc), VAULT_MEMBERS, label);
        assert.deepEqual(sealed.out, withoutCiphertext(doc), label);
        assert.equal(doc.keyLength, keyLength, label);
        assert.equal(doc.size, size, label);

        const { fileBytes } = await decryptVault(doc, PASSWORD);
        assert.ok(Buffer.from(fileBytes).equals(Buffer.from(bytes)), label);
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the tool opens what the page seals, byte for byte', async () => {
  const dir = folder();
  try {
    for (const keyLength of [128, 192, 256]) {
      for (const size of SIZES) {
        const label = `${keyLength} bits, ${size} bytes`;
        const bytes = bytesOf(size, size * 3 + keyLength);
        const doc = await encryptVault(new File([bytes], 'notes è.txt', { type: 'text/plain' }), PASSWORD, {
          keyLength,
          expiresAt: '2999-01-01T00:00:00.000Z',
          maxOpens: 3,
        });
        const vaultPath = path.join(dir, 'notes.vault');
        writeFileSync(vaultPath, serializeVault(doc));
        const opened = runTool(['open', vaultPath, path.join(dir, 'out.bin')]);
        assert.ok(opened.ok, `${label}: ${JSON.stringify(opened.out)}`);
        assert.equal(opened.out.size, size, label);
        assert.deepEqual(Object.keys(opened.out.members), VAULT_MEMBERS.slice(0, -1), label);
        assert.deepEqual(opened.out.members, withoutCiphertext(doc), label);
        assert.ok(readFileSync(path.join(dir, 'out.bin')).equals(Buffer.from(bytes)), label);
      }
    }
    assert.deepEqual(readdirSync(dir).sort(), ['notes.vault', 'out.bin']);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('both write the same members, in the same order, with the same types', async () => {
  const dir = folder();
  try {
    const options = { keyLength: 192, expiresAt: '2999-01-01T00:00:00.000Z', maxOpens: 5 };
    const page = await encryptVault(new File(['abc'], 'a.txt', { type: 'text/plain' }), PASSWORD, options);
    writeFileSync(path.join(dir, 'a.txt'), 'abc');
    const sealed = runTool([
      'seal',
      path.join(dir, 'a.txt'),
      path.join(dir, 'a.vault'),
      '--key-length',
      '192',
      '--type',
      'text/plain',
      '--expires-at',
      options.expiresAt,
      '--max-opens',
      '5',
    ]);
    assert.ok(sealed.ok);
    const native = JSON.parse(readFileSync(path.join(dir, 'a.vault'), 'utf8'));
    assert.deepEqual(shape(native), shape(page));
    // Every member but those a seal draws afresh (identity, moment, random bytes).
    const drawn = ['id', 'createdAt', 'salt', 'iv', 'ciphertext'];
    for (const member of VAULT_MEMBERS.filter((name) => !drawn.includes(name))) {
      assert.deepEqual(native[member], page[member], member);
    }
    for (const member of ['salt', 'iv', 'ciphertext']) {
      assert.equal(native[member].length, page[member].length, member);
    }

    // Without options: no expiry (null, present), no limit, the default type.
    assert.ok(runTool(['seal', path.join(dir, 'a.txt'), path.join(dir, 'b.vault')]).ok);
    const plain = JSON.parse(readFileSync(path.join(dir, 'b.vault'), 'utf8'));
    const pagePlain = await encryptVault(new File(['abc'], 'a.txt'), PASSWORD);
    assert.deepEqual(shape(plain), shape(pagePlain));
    assert.deepEqual(
      [plain.expiresAt, plain.maxOpens, plain.mimeType, plain.keyLength],
      [pagePlain.expiresAt, pagePlain.maxOpens, pagePlain.mimeType, pagePlain.keyLength],
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Names are given as raw bytes through a shell, so bytes that are not UTF-8 reach the tool as they are.
test('file names are written as JSON.stringify writes the text the page decodes from them', () => {
  const dir = folder();
  try {
    writeFileSync(path.join(dir, 'x'), 'x');
    const names = [
      Buffer.from('report.pdf'),
      Buffer.from('Relazione finale è.pdf'),
      Buffer.from('say "hi" \\ back/slash'),
      Buffer.from('tab\there\nline\rreturn\x01\x1f\x7f'),
      Buffer.from('\u2028\u2029 😀 中文'),
      Buffer.from([0x61, 0xff, 0x62]),
      Buffer.from([0xed, 0xa0, 0x80, 0x2e, 0x74]),
      Buffer.from([0xe2, 0x82, 0x41, 0xf0, 0x9f, 0x98]),
    ];
    for (const name of names) {
      const octal = [...name].map((b) => `\\${b.toString(8).padStart(3, '0')}`).join('');
      const run = spawnSync(
        'sh',
        [
          '-c',
          `exec "$0" seal "$1" "$2" --name "$(printf '${octal}')" --password-env VAULT_PASSWORD`,
          TOOL,
          path.join(dir, 'x'),
          path.join(dir, 'x.vault'),
        ],
        { env: { ...process.env, VAULT_PASSWORD: PASSWORD } },
      );
      assert.equal(run.status, 0, run.stderr.toString());
      const text = readFileSync(path.join(dir, 'x.vault'), 'utf8');
      const doc = JSON.parse(text);
      assert.equal(doc.fileName, new TextDecoder().decode(name), name.toString('hex'));
      assert.equal(serializeVault(doc), text, name.toString('hex'));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

const NOW = Date.parse('2024-05-01T10:00:00.000Z');

// What decryptVault does with a document: 'ok', the refusal's key, or 'library' for an error of its own.
async function pageVerdict(doc) {
  try {
    await decryptVault(doc, PASSWORD, { now: NOW });
    return 'ok';
  } catch (error) {
    return error instanceof VaultError ? error.key : 'library';
  }
}

const NATIVE_CODES = {
  ok: 'ok',
  'not-a-vault': 'error.invalid',
  expired: 'error.expired',
  exhausted: 'error.maxOpens',
  'wrong-password': 'open.errorWrongPassword',
  damaged: 'library',
};

test('the tool refuses exactly what the page refuses, for the same reason', async () => {
  const dir = folder();
  try {
    const base = await encryptVault(new File([bytesOf(100)], 'r.bin'), PASSWORD, { keyLength: 128 });
    const { salt, iv, ciphertext } = base;
    const variants = [
      {},
      { format: 'Velmora-Web' },
      { format: undefined },
      { format: ['velmora-web'] },
      { format: 'x', expiresAt: '2000-01-01T00:00:00.000Z' },
      { expiresAt: '2024-05-01T10:00:00.000Z' },
      { expiresAt: '2024-05-01T10:00:00.001Z' },
      { expiresAt: '2024-05-01T11:59' },
      { expiresAt: '2024-05-01T12:01' }, // local time, two hours ahead of UTC
      { expiresAt: '2024-05-01' },
      { expiresAt: '2024-05-02' },
      { expiresAt: '2024' },
      { expiresAt: '2024-02-30' },
      { expiresAt: 'yesterday' },
      { expiresAt: '' },
      { expiresAt: 0 },
      { expiresAt: '2024-04-30T10:00:00+02:00' },
      { expiresAt: '+275760-09-13T00:00:00.000Z' },
      { maxOpens: 3, openCount: 2 },
      { maxOpens: 3, openCount: 3 },
      { maxOpens: '3', openCount: '3' },
      { maxOpens: ' 0x3 ', openCount: [3] },
      { maxOpens: true, openCount: 1 },
      { maxOpens: [1, 2], openCount: 5 },
      { maxOpens: 'Infinity', openCount: 1 },
      { maxOpens: 1, openCount: null },
      { maxOpens: 2.5, openCount: 2.5 },
      { maxOpens: 1, openCount: 1, expiresAt: '2000-01-01' },
      { keyLength: undefined },
      { keyLength: 256 },
      { keyLength: '128' },
      { keyLength: null },
      { keyLength: 64 },
      { salt: undefined },
      { salt: 'not base64!' },
      { salt: 12 },
      { salt: '' },
      { salt: salt.slice(0, -2) },
      { iv: undefined },
      { iv: '' },
      { iv: 'AAAAAAAAAAAAAAAAAAAAAA==' },
      { iv: iv + '\n' },
      { ciphertext: undefined },
      { ciphertext: 7 },
      { ciphertext: '' },
      { ciphertext: 'QUJD' },
      { ciphertext: `${ciphertext.slice(0, 10)}%${ciphertext.slice(10)}` },
      { ciphertext: ciphertext.replace(/=+$/, '') },
      { ciphertext: ` ${ciphertext.slice(0, 8)}\n${ciphertext.slice(8)} ` },
    ];
    const vaultPath = path.join(dir, 'r.vault');
    for (const variant of variants) {
      const doc = { ...base, ...variant };
      const label = JSON.stringify(variant);
      const expected = await pageVerdict(doc);
      writeFileSync(vaultPath, JSON.stringify(doc));
      const opened = runTool(['open', vaultPath, path.join(dir, 'out.bin'), '--now', String(NOW)]);
      const code = opened.ok ? 'ok' : opened.out.error;
      assert.equal(NATIVE_CODES[code], expected, `${label}: tool says ${code}`);
    }
    // A count beyond the largest double: JSON.parse reads it as Infinity, which counts as no limit.
    writeFileSync(vaultPath, JSON.stringify(base).replace('"maxOpens":0', '"maxOpens":1e400'));
    assert.equal(await pageVerdict(JSON.parse(readFileSync(vaultPath, 'utf8'))), 'ok');
    assert.ok(runTool(['open', vaultPath, path.join(dir, 'out.bin'), '--now', String(NOW)]).ok);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the password may come on a file descriptor, and a signal cancels a job leaving nothing behind', async () => {
  const dir = folder();
  try {
    writeFileSync(path.join(dir, 'small.txt'), 'hello');
    const byFd = spawnSync(
      TOOL,
      ['seal', path.join(dir, 'small.txt'), path.join(dir, 'small.vault'), '--password-fd', '0'],
      { input: PASSWORD, encoding: 'utf8' },
    );
    assert.equal(byFd.status, 0, byFd.stderr);
    const { fileBytes } = await decryptVault(JSON.parse(readFileSync(path.join(dir, 'small.vault'), 'utf8')), PASSWORD);
    assert.equal(new TextDecoder().decode(fileBytes), 'hello');

    writeFileSync(path.join(dir, 'big.bin'), Buffer.alloc(64 << 20, 7));
    const child = spawn(
      TOOL,
      [
        'seal',
        path.join(dir, 'big.bin'),
        path.join(dir, 'big.vault'),
        '--password-env',
        'VAULT_PASSWORD',
        '--progress',
      ],
      { env: { ...process.env, VAULT_PASSWORD: PASSWORD } },
    );
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
    });
    child.stderr.on('data', (chunk) => {
      if (/^writing [1-9]/m.test(chunk.toString())) child.kill('SIGTERM');
    });
    const status = await new Promise((resolve) => child.on('close', resolve));
    assert.equal(status, 1);
    assert.equal(JSON.parse(out).error, 'cancelled');
    assert.deepEqual(readdirSync(dir).sort(), ['big.bin', 'small.txt', 'small.vault']);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// What the page's engine makes of a .vault's bytes: the reader first (a text
// it refuses is not a vault), then decryptVault.
async function engineVerdict(bytes) {
  let doc;
  try {
    doc = readVaultBytes(bytes);
  } catch (error) {
    return error instanceof VaultError ? error.key : 'error.invalid';
  }
  return pageVerdict(doc);
}

const NATIVE_VERDICTS = { ...NATIVE_CODES, 'not-json': 'error.invalid', truncated: 'error.invalid' };

// One table of malformed and extreme documents, each through the native
// opener and the page's engine: the same outcome, and the one the format's
// rules give (host/core/vault/limits.h).
test('malformed and extreme documents get the same outcome from both openers', async () => {
  const dir = folder();
  try {
    const content = bytesOf(300, 9);
    const sealedWith = (options) => referenceSeal(Buffer.from(content), PASSWORD, options);
    const doc = sealedWith({});
    const text = JSON.stringify(doc);
    const sealedBytes = Buffer.from(doc.ciphertext, 'base64');
    const withCiphertext = (bytes) => JSON.stringify({ ...doc, ciphertext: Buffer.from(bytes).toString('base64') });
    const flipped = (at) => {
      const copy = Buffer.from(sealedBytes);
      copy[at] ^= 0x01;
      return withCiphertext(copy);
    };
    const member = (name, raw) => text.replace('"salt":', `${JSON.stringify(name)}:${raw},"salt":`);
    // A fileName that puts the bytes outside the ciphertext's characters at exactly `outside`.
    const outsideOf = (name) => Buffer.byteLength(JSON.stringify({ ...doc, fileName: name })) - doc.ciphertext.length;
    const atOutside = (outside) => JSON.stringify({ ...doc, fileName: 'x'.repeat(outside - outsideOf('')) });
    const nested = (depth) => member('deep', '['.repeat(depth) + '1' + ']'.repeat(depth));
    // Past OpenSSL's 128 bytes a nonce is sealed with the software AES-GCM the page also ships.
    const nonce = (length) => {
      const iv = randomBytes(length);
      if (length <= 128) return JSON.stringify(sealedWith({ iv }));
      const salt = Buffer.from(doc.salt, 'base64');
      const sealed = gcm(referenceKey(PASSWORD, salt, 256), iv).encrypt(content);
      return JSON.stringify({ ...doc, iv: iv.toString('base64'), ciphertext: Buffer.from(sealed).toString('base64') });
    };

    const cases = [
      ['as sealed', text, 'ok'],
      ['truncated in its first member', text.slice(0, 12), 'error.invalid'],
      ['truncated before the salt', text.slice(0, text.indexOf('"salt"')), 'error.invalid'],
      ['truncated in the ciphertext', text.slice(0, text.indexOf('"ciphertext"') + 30), 'error.invalid'],
      ['truncated before its last brace', text.slice(0, -1), 'error.invalid'],
      ['a flipped tag byte', flipped(sealedBytes.length - 1), 'open.errorWrongPassword'],
      ['a flipped ciphertext byte', flipped(0), 'open.errorWrongPassword'],
      ['a repeated count, the last one wins', text.replace('"openCount":0', '"openCount":0,"openCount":1'), 'ok'],
      [
        'a repeated limit reached',
        text.replace('"openCount":0', '"openCount":0,"maxOpens":1,"openCount":1'),
        'error.maxOpens',
      ],
      ['a repeated ciphertext, a bad one last', text.replace(/}$/, ',"ciphertext":"QUJD"}'), 'open.errorWrongPassword'],
      [
        'a repeated ciphertext, the good one last',
        text.replace('"version":1', '"ciphertext":"QUJD","version":1'),
        'ok',
      ],
      ['members in another order', JSON.stringify(Object.fromEntries(Object.entries(doc).reverse())), 'ok'],
      [
        'escapes in the Base64',
        text.replace(
          `"ciphertext":"${doc.ciphertext[0]}`,
          `"ciphertext":"\\u00${doc.ciphertext.charCodeAt(0).toString(16)}`,
        ),
        'ok',
      ],
      [
        'an escaped slash in the Base64',
        text.replace(/"ciphertext":"([^"]{4})/, (m, head) => `"ciphertext":"${head.replace('/', '\\/')}`),
        'ok',
      ],
      ['a byte-order mark', `\ufeff${text}`, 'ok'],
      ['pretty-printed', JSON.stringify(doc, null, 2), 'ok'],
      ['every kind of whitespace between tokens', ` \r\n${JSON.stringify(doc, null, ' \t\r\n')}\t `, 'ok'],
      ['100 MB of whitespace', text.replace('{', `{${' '.repeat(100e6)}`), 'error.invalid'],
      ['a limit beyond the largest double', text.replace('"maxOpens":0', '"maxOpens":1e400'), 'ok'],
      ['a negative limit', text.replace('"maxOpens":0', '"maxOpens":-5'), 'ok'],
      [
        'a negative count under a limit of one',
        text.replace('"maxOpens":0,"openCount":0', '"maxOpens":1,"openCount":-1'),
        'ok',
      ],
      ['a huge size and version', text.replace('"version":1', '"version":123456789012345678901234567890e300'), 'ok'],
      ['key length 64', JSON.stringify({ ...doc, keyLength: 64 }), 'library'],
      ['key length 512', JSON.stringify({ ...doc, keyLength: 512 }), 'library'],
      ['key length "256"', JSON.stringify({ ...doc, keyLength: '256' }), 'library'],
      ['key length null', JSON.stringify({ ...doc, keyLength: null }), 'library'],
      // Node's Web Crypto refuses nonces under 12 bytes, which browsers take:
      // the page's verdict on those is checked in Chromium (tests/e2e/engine-crypto).
      ...[1, 8].map((n) => [`a nonce of ${n} bytes`, nonce(n), 'ok', { engineInBrowser: true }]),
      ...[12, 16, 128].map((n) => [`a nonce of ${n} bytes`, nonce(n), 'ok']),
      ...[129, 1024].map((n) => [`a nonce of ${n} bytes`, nonce(n), 'library']),
      ['an empty salt', JSON.stringify(sealedWith({ salt: Buffer.alloc(0) })), 'ok'],
      ['an expiry past', JSON.stringify({ ...doc, expiresAt: '2000-01-01T00:00:00.000Z' }), 'error.expired'],
      ['an expiry far ahead', JSON.stringify({ ...doc, expiresAt: '+275760-09-13T00:00:00.000Z' }), 'ok'],
      ['a count at its limit', JSON.stringify({ ...doc, maxOpens: 2, openCount: 2 }), 'error.maxOpens'],
      ['a count past its limit', JSON.stringify({ ...doc, maxOpens: 2, openCount: 3 }), 'error.maxOpens'],
      ['1 MiB outside the ciphertext', atOutside(1 << 20), 'ok'],
      ['one byte more', atOutside((1 << 20) + 1), 'error.invalid'],
      ['a number of two million digits', member('n', '7'.repeat(2e6)), 'error.invalid'],
      ['a number of 100,000 digits', member('n', '7'.repeat(1e5)), 'ok'],
      ['arrays 512 deep', nested(512), 'ok'],
      ['arrays 513 deep', nested(513), 'error.invalid'],
      ['not an object', '[1,2,3]', 'error.invalid'],
    ];
    const vaultPath = path.join(dir, 'case.vault');
    for (const [label, body, expected, { engineInBrowser = false } = {}] of cases) {
      const bytes = Buffer.from(body, 'utf8');
      writeFileSync(vaultPath, bytes);
      const opened = runTool(['open', vaultPath, path.join(dir, 'out.bin'), '--now', String(NOW)]);
      const native = NATIVE_VERDICTS[opened.ok ? 'ok' : opened.out.error] ?? opened.out.error;
      const page = engineInBrowser ? native : await engineVerdict(new Uint8Array(bytes));
      assert.equal(native, page, `${label}: the tool says ${native}, the page ${page}`);
      assert.equal(native, expected, label);
      if (opened.ok) assert.ok(readFileSync(path.join(dir, 'out.bin')).equals(Buffer.from(content)), label);
      rmSync(path.join(dir, 'out.bin'), { force: true });
      assert.deepEqual(readdirSync(dir), ['case.vault'], `${label}: nothing else left`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
