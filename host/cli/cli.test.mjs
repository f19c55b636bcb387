// velmora-cli against the page's engine and its own refusals: each opens what
// the other seals at every key length, byte for byte; the frozen vaults open;
// every refusal has its code and exit status; the password is never in the
// process's arguments or environment; an interrupt leaves nothing behind; an
// accented password opens typed composed or decomposed; the terminal prompt
// does not echo and the progress bar is drawn on a terminal only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { decryptVault, encryptVault } from '../../engine/crypto.js';
import { serializeVault } from '../../engine/vault-format.js';

const buildDir = process.env.VELMORA_BUILD_DIR ?? path.resolve('build');
const CLI = path.join(buildDir, 'velmora-cli');
const HELPER = path.join(path.dirname(new URL(import.meta.url).pathname), 'pty-run.py');
const FROZEN = new URL('../../engine/fixtures/frozen/', import.meta.url);
const PASSWORD = ' pässwörd 🔑 ';
const COMPOSED = 'caff\u00e8 latte';
const DECOMPOSED = 'caffe\u0300 latte';

function folder() {
  return mkdtempSync(path.join(tmpdir(), 'velmora-cli-'));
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

// spawnSync cannot write a descriptor other than stdin: pass the password on
// stdin, as descriptor 0.
function run(args, { password = PASSWORD, env = {}, json = true } = {}) {
  const withPassword = password === null ? args : [...args, '--password-fd', '0'];
  const result = spawnSync(CLI, json ? [...withPassword, '--json'] : withPassword, {
    env: { ...process.env, LANG: 'C.UTF-8', ...env },
    input: password === null ? '' : `${password}\n`,
    encoding: 'utf8',
  });
  let out;
  try {
    out = JSON.parse(result.stdout);
  } catch {
    out = null;
  }
  return { status: result.status, out, stdout: result.stdout, stderr: result.stderr };
}

test('the engine opens what the command line seals, and the command line what the engine seals, at every key length', async () => {
  const dir = folder();
  try {
    for (const keyLength of [128, 192, 256]) {
      for (const size of [0, 1, 1000, (3 << 18) + 5]) {
        const label = `${keyLength} bits, ${size} bytes`;
        const bytes = bytesOf(size, size + keyLength);
        const source = path.join(dir, `in ${keyLength}-${size}.txt`);
        writeFileSync(source, bytes);
        const sealed = run(['seal', source, '--key-length', String(keyLength)]);
        assert.equal(sealed.status, 0, `${label}: ${sealed.stderr}${sealed.stdout}`);
        assert.equal(sealed.out.vault, `${source}.vault`);
        const doc = JSON.parse(readFileSync(`${source}.vault`, 'utf8'));
        assert.equal(doc.keyLength, keyLength, label);
        assert.equal(doc.fileName, path.basename(source), label);
        assert.equal(doc.mimeType, 'text/plain', label);
        const opened = await decryptVault(doc, PASSWORD);
        assert.deepEqual(new Uint8Array(opened.bytes), bytes, label);

        const file = new File([bytes], 'from the engine.bin', { type: 'application/x-test' });
        const engineDoc = await encryptVault(file, PASSWORD, { keyLength, maxOpens: 0 });
        const vaultPath = path.join(dir, `engine-${keyLength}-${size}.vault`);
        writeFileSync(vaultPath, serializeVault(engineDoc));
        const target = path.join(dir, `out-${keyLength}-${size}`);
        const back = run(['open', vaultPath, '-o', target]);
        assert.equal(back.status, 0, `${label}: ${back.stderr}${back.stdout}`);
        assert.equal(back.out.size, size, label);
        assert.deepEqual(new Uint8Array(readFileSync(target)), bytes, label);
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the frozen vaults open and describe themselves, into the file name they carry by default', () => {
  const expected = JSON.parse(readFileSync(new URL('expected.json', FROZEN), 'utf8'));
  const dir = folder();
  try {
    for (const vault of expected) {
      const copy = path.join(dir, vault.file);
      writeFileSync(copy, readFileSync(new URL(vault.file, FROZEN)));
      const info = run(['info', copy], { password: null });
      assert.equal(info.status, 0, info.stderr);
      assert.equal(info.out.fileName, vault.members.fileName);
      assert.equal(info.out.keyLength, vault.members.keyLength);
      assert.equal(info.out.expired, false);
      assert.equal(info.out.opensLeft, null);
      assert.equal(info.out.ciphertext, undefined, 'info never prints the content');
      const opened = run(['open', copy], { password: vault.password });
      assert.equal(opened.status, 0, opened.stderr);
      assert.equal(opened.out.file, path.join(dir, vault.members.fileName));
      assert.equal(readFileSync(opened.out.file, 'utf8'), vault.plaintext);
    }
    const human = run(['info', path.join(dir, 'aes-192.vault')], {
      password: null,
      json: false,
      env: { LANG: 'it_IT.UTF-8' },
    });
    assert.match(human.stdout, /^Nome: Relazione è\.md$/m);
    assert.match(human.stdout, /^Aperture: illimitate$/m);
    assert.match(human.stdout, /^Chiave: AES-192-GCM$/m);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('refusals: each has its code, exit status 1, and leaves no output', async () => {
  const dir = folder();
  try {
    const file = new File([bytesOf(100)], 'rules.bin');
    const write = async (name, options, edit = (d) => d) => {
      const doc = edit(await encryptVault(file, PASSWORD, options));
      const at = path.join(dir, name);
      writeFileSync(at, serializeVault(doc));
      return at;
    };
    const plain = await write('plain.vault', {});
    const expired = await write('expired.vault', { expiresAt: '2020-01-01T00:00:00.000Z' });
    const exhausted = await write('exhausted.vault', { maxOpens: 2 }, (d) => ({ ...d, openCount: 2 }));
    const limited = await write('limited.vault', { maxOpens: 3 });
    const other = path.join(dir, 'other.vault');
    writeFileSync(other, JSON.stringify({ version: 1, format: 'something-else' }));
    const notJson = path.join(dir, 'text.vault');
    writeFileSync(notJson, 'hello, not a vault');
    const truncated = path.join(dir, 'cut.vault');
    writeFileSync(truncated, readFileSync(plain).subarray(0, 150));
    const existing = path.join(dir, 'exists.bin');
    writeFileSync(existing, 'keep me');
    const source = path.join(dir, 'source.txt');
    writeFileSync(source, 'to seal');

    const cases = [
      { label: 'wrong password', args: ['open', plain], password: 'not the password', error: 'wrong-password' },
      { label: 'expired', args: ['open', expired], error: 'expired' },
      { label: 'exhausted', args: ['open', exhausted], error: 'exhausted' },
      { label: 'limited: counted in the app', args: ['open', limited], error: 'counted-in-app' },
      { label: 'another format', args: ['open', other], error: 'not-a-vault' },
      { label: 'not JSON', args: ['open', notJson], error: 'not-json' },
      { label: 'truncated', args: ['open', truncated], error: 'truncated' },
      { label: 'info of a non-vault', args: ['info', notJson], password: null, error: 'not-json' },
      { label: 'an existing output', args: ['open', plain, '-o', existing], error: 'exists' },
      { label: 'a short password', args: ['seal', source], password: 'five5', error: 'password' },
      { label: 'a missing source', args: ['seal', path.join(dir, 'nowhere')], error: 'io' },
    ];
    for (const c of cases) {
      const before = readdirSync(dir).sort();
      const got = run(c.args, { password: c.password === undefined ? PASSWORD : c.password });
      assert.equal(got.status, 1, `${c.label}: ${got.stdout}${got.stderr}`);
      assert.equal(got.out?.error, c.error, `${c.label}: ${got.stdout}`);
      assert.ok(got.out.message.length > 0, c.label);
      assert.deepEqual(readdirSync(dir).sort(), before, `${c.label} left a file`);
    }
    assert.equal(readFileSync(existing, 'utf8'), 'keep me');
    // --force replaces the existing output; the limited vault's rule is tested before the password.
    assert.equal(run(['open', plain, '-o', existing, '--force']).status, 0);
    assert.deepEqual(new Uint8Array(readFileSync(existing)), bytesOf(100));
    const human = run(['open', limited], { password: null, json: false });
    assert.equal(human.status, 1);
    assert.match(human.stderr, /allows 3 opens.*--in-app/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('wrong usage exits with status 2 and says why, in the interface language', () => {
  const dir = folder();
  try {
    const source = path.join(dir, 'a.txt');
    writeFileSync(source, 'x');
    const cases = [
      { args: [], stderr: /^$/ },
      { args: ['encrypt', source], stderr: /unknown command encrypt/ },
      { args: ['seal'], stderr: /seal needs a file/ },
      { args: ['seal', source, '--password', 'secret'], stderr: /unknown option --password/ },
      { args: ['seal', source, '--key-length', '512'], stderr: /--key-length has an unusable value/ },
      { args: ['seal', source, '--expires-in', '2d'], password: PASSWORD, stderr: /at most 24 hours/ },
      { args: ['seal', source, '--expires-at', '2020-01-01T00:00Z'], password: PASSWORD, stderr: /already passed/ },
      { args: ['seal', source, '--expires-in', 'soon'], password: PASSWORD, stderr: /soon is not a duration/ },
      { args: ['seal', source, '--expires-in', '1h', '--expires-at', '2030-01-01T00:00'], stderr: /exclude/ },
      { args: ['open', source, 'second'], stderr: /one too many/ },
    ];
    for (const c of cases) {
      const got = run(c.args, { password: c.password ?? null, json: false });
      assert.equal(got.status, 2, `${c.args.join(' ')}: ${got.stderr}`);
      assert.match(got.stderr, c.stderr, c.args.join(' '));
    }
    assert.deepEqual(readdirSync(dir), ['a.txt']);
    const italian = run(['seal', source, '--key-length', '512'], {
      password: null,
      json: false,
      env: { LANG: 'it_IT.UTF-8' },
    });
    assert.equal(italian.status, 2);
    assert.match(italian.stderr, /--key-length ha un valore non valido/);
    for (const [env, first] of [
      [{ LANG: 'it_IT.UTF-8' }, /^Uso: velmora-cli/],
      [{ LANG: 'en_GB.UTF-8' }, /^Usage: velmora-cli/],
      [{ LANG: 'en_GB.UTF-8', LC_ALL: 'it_IT.UTF-8' }, /^Uso: velmora-cli/],
      [{ LANG: 'C' }, /^Usage: velmora-cli/],
    ]) {
      const help = run(['help', 'seal'], { password: null, json: false, env });
      assert.equal(help.status, 0);
      assert.match(help.stdout, first, JSON.stringify(env));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Starts a seal of a large file with the password on a pipe and resolves
// once the job writes its output (an open descriptor into `dir`).
async function startLargeSeal(dir, password) {
  const source = path.join(dir, 'large.bin');
  writeFileSync(source, Buffer.alloc(256 << 20, 7));
  const child = spawn(CLI, ['seal', source, '--password-fd', '0', '--json'], {
    env: { ...process.env, LANG: 'C.UTF-8' },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stdout = '';
  child.stdout.on('data', (d) => (stdout += d));
  const ended = new Promise((ok) => child.on('exit', (code, signal) => ok({ code, signal, stdout: () => stdout })));
  child.stdin.end(`${password}\n`);
  const fds = `/proc/${child.pid}/fd`;
  for (let i = 0; i < 400; i++) {
    const writing = (() => {
      try {
        return readdirSync(fds).some((fd) => {
          try {
            return (
              readlinkSync(`${fds}/${fd}`).startsWith(`${dir}/`) && !readlinkSync(`${fds}/${fd}`).endsWith('large.bin')
            );
          } catch {
            return false;
          }
        });
      } catch {
        return false;
      }
    })();
    if (writing) return { child, ended, source };
    await new Promise((ok) => setTimeout(ok, 25));
  }
  child.kill('SIGKILL');
  throw new Error('the seal never started writing');
}

test('the password is in neither the arguments nor the environment of the running process', async () => {
  const dir = folder();
  const secret = 'Tr0ub4dor&3-unmistakable';
  try {
    const { child, ended } = await startLargeSeal(dir, secret);
    const cmdline = readFileSync(`/proc/${child.pid}/cmdline`, 'utf8');
    const environ = readFileSync(`/proc/${child.pid}/environ`, 'utf8');
    const ps = spawnSync('ps', ['-ww', '-o', 'args=', '-p', String(child.pid)], { encoding: 'utf8' }).stdout;
    assert.match(ps, /velmora-cli seal/);
    for (const [where, text] of [
      ['cmdline', cmdline],
      ['environ', environ],
      ['ps', ps],
    ])
      assert.ok(!text.includes(secret), `the password is in ${where}`);
    const end = await ended;
    assert.equal(end.code, 0);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('Ctrl+C (SIGINT) or SIGTERM mid-seal ends with status 1 and leaves only the source', async () => {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    const dir = folder();
    try {
      const { child, ended } = await startLargeSeal(dir, PASSWORD);
      child.kill(signal);
      const end = await ended;
      assert.equal(end.code, 1, signal);
      assert.equal(JSON.parse(end.stdout()).error, 'cancelled', signal);
      assert.deepEqual(readdirSync(dir), ['large.bin'], `${signal} left a file`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

test('an accented password opens typed composed or decomposed, through the command line and the engine', async () => {
  const dir = folder();
  try {
    const source = path.join(dir, 'note.txt');
    writeFileSync(source, 'espresso');
    for (const [sealWith, openWith] of [
      [COMPOSED, DECOMPOSED],
      [DECOMPOSED, COMPOSED],
    ]) {
      const label = `sealed ${sealWith === COMPOSED ? 'NFC' : 'NFD'}`;
      const target = path.join(dir, 'note.vault');
      assert.equal(run(['seal', source, '-o', target, '--force'], { password: sealWith }).status, 0, label);
      // Sealing keeps the password as typed: the engine opens it with exactly that text...
      const doc = JSON.parse(readFileSync(target, 'utf8'));
      assert.equal(new TextDecoder().decode((await decryptVault(doc, sealWith)).bytes), 'espresso');
      // ...and with the other form, as the command line does.
      assert.equal(new TextDecoder().decode((await decryptVault(doc, openWith)).bytes), 'espresso', label);
      const out = path.join(dir, 'opened.txt');
      const opened = run(['open', target, '-o', out, '--force'], { password: openWith });
      assert.equal(opened.status, 0, `${label}: ${opened.stdout}`);
      assert.equal(readFileSync(out, 'utf8'), 'espresso');
      // The engine's vault, sealed with one form, opens in the command line with the other.
      const engineVault = path.join(dir, 'engine.vault');
      writeFileSync(engineVault, serializeVault(await encryptVault(new File(['ristretto'], 'r.txt'), sealWith, {})));
      const fromEngine = run(['open', engineVault, '-o', out, '--force'], { password: openWith });
      assert.equal(fromEngine.status, 0, label);
      assert.equal(readFileSync(out, 'utf8'), 'ristretto');
    }
    // A wrong accented password is still wrong, in either form.
    assert.equal(
      run(['open', path.join(dir, 'note.vault'), '-o', path.join(dir, 'x')], { password: 'caffè lungo' }).out.error,
      'wrong-password',
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

function onTerminal(args, answers, env = {}) {
  const result = spawnSync('python3', [HELPER, CLI, ...args], {
    env: { ...process.env, LANG: 'C.UTF-8', ...env, PTY_ANSWERS: JSON.stringify(answers) },
    encoding: 'utf8',
    timeout: 60_000,
  });
  assert.equal(result.status, 0, `pty helper: ${result.stderr}`);
  return JSON.parse(result.stdout);
}

test('on a terminal the password is asked twice without echo when sealing, once when opening, and a bar shows progress', () => {
  const dir = folder();
  try {
    const source = path.join(dir, 'big.bin');
    writeFileSync(source, Buffer.alloc(8 << 20, 1));
    const secret = 'nobody-sees-this';
    const sealed = onTerminal(
      ['seal', source],
      [
        ['Password: ', secret],
        ['Password again: ', secret],
      ],
    );
    assert.equal(sealed.status, 0, sealed.output);
    assert.ok(!sealed.output.includes(secret), 'the password was echoed');
    assert.match(sealed.output, /Sealing \[#+-*\] +\d+%/);
    assert.match(sealed.output, /sealed into /);

    const differ = onTerminal(
      ['seal', source, '-o', path.join(dir, 'b.vault')],
      [
        ['Password: ', secret],
        ['Password again: ', 'something else'],
      ],
    );
    assert.equal(differ.status, 1);
    assert.match(differ.output, /the two passwords differ/);

    const opened = onTerminal(['open', `${source}.vault`, '-o', path.join(dir, 'back.bin')], [['Password: ', secret]], {
      LANG: 'it_IT.UTF-8',
    });
    assert.equal(opened.status, 0, opened.output);
    assert.match(opened.output, /aperto in /);
    assert.deepEqual(readFileSync(path.join(dir, 'back.bin')), readFileSync(source));

    // Piped, no bar is drawn; without a terminal and without a password source, it is a usage error.
    const piped = run(['open', `${source}.vault`, '-o', path.join(dir, 'again.bin')], {
      json: false,
      password: secret,
    });
    assert.equal(piped.status, 0);
    assert.doesNotMatch(piped.stderr, /\[#/);
    const detached = spawnSync('setsid', ['-w', CLI, 'open', `${source}.vault`, '-o', path.join(dir, 'n.bin')], {
      env: { ...process.env, LANG: 'C.UTF-8' },
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    assert.equal(detached.status, 2, detached.stderr);
    assert.match(detached.stderr, /no terminal to ask the password on/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
