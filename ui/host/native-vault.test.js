import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createNativeVault, NativeVaultError, NAMED_FILES_EVENT, VAULT_JOB_EVENT } from './native-vault.js';

// A page window with a scripted host: `answers[command]` is a function of the
// arguments (it may throw, as the bridge does with the host's error text).
// The host's page events go out through `announce`; `change(input)` is a file
// input's change event as the window's capturing listeners see it.
// A failure as the host's bridge script throws it: its code and detail.
const hostError = (code, detail = code) => Object.assign(new Error(detail), { code, detail });

function fakePage(answers = {}) {
  const scope = new EventTarget();
  const capturing = [];
  const add = scope.addEventListener.bind(scope);
  scope.addEventListener = (type, listener, capture) => {
    if (type === 'change' && capture === true) capturing.push(listener);
    else add(type, listener, capture);
  };
  const calls = [];
  scope.__VELMORA__ = {
    core: {
      async invoke(command, args, options) {
        calls.push(options === undefined ? [command, args] : [command, args, options]);
        const answer = answers[command];
        if (!answer) throw hostError('unknown-operation', `Command ${command} not found`);
        return answer(args, scope, options);
      },
    },
  };
  const announce = (name, detail) => scope.dispatchEvent(new CustomEvent(name, { detail }));
  const change = (input) => capturing.forEach((listener) => listener({ type: 'change', target: input }));
  return { scope, calls, announce, change, vault: createNativeVault(scope) };
}

const file = (name, size, lastModified) => ({ name, size, lastModified });

// A page's file inputs as tokenForFile finds them; `change(input)` runs the
// client's capturing change listener for it.
function withInputs(page) {
  const inputs = [];
  page.scope.document = { querySelectorAll: (selector) => (selector === 'input[type=file]' ? inputs : []) };
  const input = (files, id = '') => {
    const made = { type: 'file', id, files };
    inputs.push(made);
    return made;
  };
  return { ...page, input };
}

test('a dropped or given File goes with its token into the input it is routed to, without a match by name', () => {
  const { vault, change, input } = withInputs(fakePage());
  const photo = file('photo.jpg', 10, 1000);
  const notes = file('notes.txt', 3, 2000);
  const announced = [
    { token: 't-photo', name: 'photo.jpg', size: 10, lastModified: 1000 },
    { token: 't-notes', name: 'notes.txt', size: 3, lastModified: 2000 },
  ];
  assert.deepEqual(vault.handOver([photo, notes], announced), [photo, notes]);
  // Handed over, not yet in an input: its own token.
  assert.equal(vault.tokenForFile(notes), 't-notes');
  // In the view's input; WebKit later makes a new object for the same file.
  const zone = input([photo]);
  change(zone);
  const again = file('photo.jpg', 10, 1000);
  zone.files = [again];
  const cases = [
    [photo, 't-photo'], // the object handed over, while the page holds it
    [again, 't-photo'],
    [notes, 't-notes'],
    [file('notes.txt', 3, 2000), null], // the same name, size and time: another File
    [null, null],
  ];
  for (const [candidate, token] of cases) assert.equal(vault.tokenForFile(candidate), token, JSON.stringify(candidate));
});

test('Files that do not agree with the announcement at their places get no token', () => {
  const { vault } = fakePage();
  const a = file('a.txt', 1, 1);
  const b = file('b.txt', 2, 2);
  const cases = [
    [
      'another order',
      [b, a],
      [
        { token: 'ta', name: 'a.txt', size: 1 },
        { token: 'tb', name: 'b.txt', size: 2 },
      ],
    ],
    [
      'one missing',
      [a],
      [
        { token: 'ta', name: 'a.txt', size: 1 },
        { token: 'tb', name: 'b.txt', size: 2 },
      ],
    ],
    ['another size', [a], [{ token: 'ta', name: 'a.txt', size: 9 }]],
    ['no announcement', [a, b], []],
  ];
  for (const [what, files, announced] of cases) {
    assert.deepEqual(vault.handOver(files, announced), files, what);
    assert.deepEqual(
      files.map((f) => vault.tokenForFile(f)),
      files.map(() => null),
      what,
    );
  }
});

test("a chosen File gets the token of the choice announced just before its input's change event", () => {
  const { vault, announce, change, input } = withInputs(fakePage());
  // Files of an input are dated at the choice, not at their modification.
  const first = file('report.pdf', 70, 111);
  const second = file('report.pdf', 70, 222);
  const other = file('notes.txt', 3, 333);
  announce(NAMED_FILES_EVENT, {
    origin: 'chooser',
    files: [{ token: 't-1', name: 'report.pdf', size: 70, lastModified: 9 }],
  });
  const one = input([first]);
  change(one);
  // The same name and size chosen again later (another file, or the same one): its own token.
  announce(NAMED_FILES_EVENT, {
    origin: 'chooser',
    files: [
      { token: 't-2', name: 'report.pdf', size: 70, lastModified: 9 },
      { token: 't-3', name: 'notes.txt', size: 3, lastModified: 8 },
    ],
  });
  change({ type: 'text', files: [other] }); // not a file input
  change(input([], 'hostFilesInput')); // the host's own input takes no choice
  const two = input([second, other]);
  change(two);
  assert.deepEqual(
    [first, second, other, file('report.pdf', 70, 9)].map((f) => vault.tokenForFile(f)),
    ['t-1', 't-2', 't-3', null],
  );
  // Chosen again without a change event: WebKit puts a new File in the input.
  const renewed = file('report.pdf', 70, 444);
  one.files = [renewed];
  assert.equal(vault.tokenForFile(renewed), 't-1');
  // A file input changed without an announcement (a plain browser) binds nothing.
  const plain = file('x.bin', 1, 1);
  change(input([plain]));
  assert.equal(vault.tokenForFile(plain), null);
  // A choice whose change never came (the same file again) goes to no other input.
  announce(NAMED_FILES_EVENT, { origin: 'chooser', files: [{ token: 't-4', name: 'y.bin', size: 5 }] });
  const later = file('z.bin', 5, 1);
  change(input([later]));
  assert.equal(vault.tokenForFile(later), null);
});

test('sealing sends the whole request, reports its own progress only, and stops listening at the end', async () => {
  let finishSeal;
  const { vault, calls, announce } = fakePage({
    'vault.seal': () => new Promise((ok) => (finishSeal = ok)),
  });
  const heard = [];
  const sealing = vault.sealNamedFile({
    job: 'j1',
    token: 't',
    target: '/home/u/a.vault',
    password: 'pw',
    keyLength: 128,
    fileName: 'a.txt',
    mimeType: 'text/plain',
    keep: true,
    onProgress: (p) => heard.push(p),
  });
  await Promise.resolve();
  assert.deepEqual(calls, [
    [
      'vault.seal',
      {
        job: 'j1',
        token: 't',
        target: '/home/u/a.vault',
        password: 'pw',
        keyLength: 128,
        fileName: 'a.txt',
        mimeType: 'text/plain',
        expiresAt: null,
        maxOpens: 0,
        keep: true,
      },
    ],
  ]);
  announce(VAULT_JOB_EVENT, { job: 'j1', stage: 'writing', done: 5, total: 10 });
  announce(VAULT_JOB_EVENT, { job: 'other', stage: 'writing', done: 1, total: 2 });
  finishSeal({ members: { fileName: 'a.txt' }, size: 99, token: 'kept' });
  assert.deepEqual(await sealing, { members: { fileName: 'a.txt' }, size: 99, token: 'kept' });
  announce(VAULT_JOB_EVENT, { job: 'j1', stage: 'writing', done: 10, total: 10 });
  assert.deepEqual(heard, [{ job: 'j1', stage: 'writing', done: 5, total: 10 }]);
});

test('the host failure codes reach the caller as NativeVaultError codes; failures without one become "io"', async () => {
  const cases = [
    [hostError('wrong-password'), 'wrong-password'],
    [hostError('cancelled'), 'cancelled'],
    [hostError('forbidden-path'), 'forbidden-path'],
    [hostError('window-gone', 'the calling window is gone'), 'window-gone'],
    [new Error('the calling window is gone'), 'io'],
    [new TypeError('Failed to fetch'), 'io'],
    [hostError('not-in-the-list'), 'io'],
  ];
  for (const [thrown, code] of cases) {
    const text = thrown.message;
    const { vault } = fakePage({
      'vault.open': () => {
        throw thrown;
      },
    });
    await assert.rejects(
      vault.openNamedVault({ job: 'o', token: 't', target: '/x', password: 'p', now: 5 }),
      (error) => error instanceof NativeVaultError && error.code === code,
      text,
    );
  }
});

test('opening passes the moment, the governing record, the password forms and keep; members come without the wrapper', async () => {
  const parts = { members: { id: 'v', fileName: 'f' }, ciphertext: { offset: 40, length: 8, at: 2 } };
  const { vault, calls } = fakePage({
    'vault.open': () => ({ members: { id: 'v' }, size: 3 }),
    'vault.members': () => parts,
  });
  await vault.openNamedVault({
    job: 'o',
    token: 't',
    target: '/x',
    password: 'p',
    now: 42,
    governingRecord: { openCount: 1 },
  });
  await vault.openNamedVault({ job: 'o2', token: 't', target: '/x', password: 'p', now: 43 });
  await vault.openNamedVault({ job: 'o3', token: 't', target: '/x', password: 'p', now: 44, keep: true });
  await vault.openNamedVault({
    job: 'o4',
    token: 't',
    target: '/x',
    password: 'e\u0300',
    passwordForms: ['\u00e8'],
    now: 45,
  });
  await vault.openNamedVault({ job: 'o5', token: 't', target: '/x', password: 'p', passwordForms: [], now: 46 });
  assert.deepEqual(await vault.vaultMembers('t'), { id: 'v', fileName: 'f' });
  assert.deepEqual(await vault.vaultParts('t'), parts);
  assert.deepEqual(calls, [
    ['vault.open', { job: 'o', token: 't', target: '/x', password: 'p', now: 42, governingRecord: { openCount: 1 } }],
    ['vault.open', { job: 'o2', token: 't', target: '/x', password: 'p', now: 43 }],
    ['vault.open', { job: 'o3', token: 't', target: '/x', password: 'p', now: 44, keep: true }],
    ['vault.open', { job: 'o4', token: 't', target: '/x', password: 'e\u0300', now: 45, passwordForms: ['\u00e8'] }],
    ['vault.open', { job: 'o5', token: 't', target: '/x', password: 'p', now: 46 }],
    ['vault.members', { token: 't' }],
    ['vault.members', { token: 't' }],
  ]);
});

test('a named file is read whole, by its first bytes or by a range, as bytes or as a Blob', async () => {
  const FILE = new Uint8Array([1, 2, 3, 4, 5]);
  // As the bridge answers: bytes, or a Blob of them when asked for one.
  const { vault, calls } = fakePage({
    'files.read': ({ limit, offset = 0, length }, scope, options) => {
      const bytes = FILE.subarray(offset, limit ?? (length === undefined ? undefined : offset + length));
      return options?.as === 'blob' ? new Blob([bytes]) : bytes;
    },
  });
  const cases = [
    [{}, { token: 'f' }, [1, 2, 3, 4, 5]],
    [{ limit: 2 }, { token: 'f', limit: 2 }, [1, 2]],
    [{ offset: 1, length: 3 }, { token: 'f', offset: 1, length: 3 }, [2, 3, 4]],
    [{ offset: 4, length: 0 }, { token: 'f', offset: 4, length: 0 }, []],
  ];
  for (const [part, args, expected] of cases) {
    calls.length = 0;
    assert.deepEqual(await vault.readNamedFile('f', part), new Uint8Array(expected), JSON.stringify(part));
    const blob = await vault.readNamedFile('f', { ...part, as: 'blob' });
    assert.ok(blob instanceof Blob, JSON.stringify(part));
    assert.deepEqual(new Uint8Array(await blob.arrayBuffer()), new Uint8Array(expected), JSON.stringify(part));
    assert.deepEqual(calls, [
      ['files.read', args],
      ['files.read', args, { as: 'blob' }],
    ]);
  }
});

test("a named file's read fails with the host's code", async () => {
  const { vault } = fakePage({
    'files.read': () => {
      throw hostError('out-of-range');
    },
  });
  await assert.rejects(vault.readNamedFile('f', { offset: 9, length: 9, as: 'blob' }), {
    name: 'NativeVaultError',
    code: 'out-of-range',
  });
  await assert.rejects(createNativeVault(new EventTarget()).readNamedFile('f'), { code: 'no-host' });
});

test('a verified open is committed or discarded under its job id; a discard of nothing says so', async () => {
  const pending = new Set(['o', 'o2']);
  const settle = ({ job }) => {
    if (!pending.delete(job)) throw hostError('unknown-job');
  };
  const { vault, calls } = fakePage({
    'vault.commit': (args) => (settle(args), { token: 'kept' }),
    'vault.discard': (args) => (settle(args), null),
  });
  assert.deepEqual(await vault.commitOpenedVault('o', '/home/u/a.pdf'), { token: 'kept' });
  assert.deepEqual(calls.at(-1), ['vault.commit', { job: 'o', target: '/home/u/a.pdf' }]);
  assert.equal(await vault.discardOpenedVault('o2'), true);
  assert.equal(await vault.discardOpenedVault('o2'), false);
  await assert.rejects(vault.commitOpenedVault('o'), (error) => error.code === 'unknown-job');
  assert.deepEqual(
    calls.map(([command]) => command),
    ['vault.commit', 'vault.discard', 'vault.discard', 'vault.commit'],
  );
});

test('cancelling says whether a job was running; other failures still throw', async () => {
  const running = new Set(['j']);
  const { vault } = fakePage({
    'vault.cancel': ({ job }) => {
      if (job === 'broken') throw hostError('bad-request');
      if (!running.delete(job)) throw hostError('unknown-job');
      return null;
    },
  });
  assert.equal(await vault.cancelVaultJob('j'), true);
  assert.equal(await vault.cancelVaultJob('j'), false);
  await assert.rejects(vault.cancelVaultJob('broken'), { code: 'bad-request' });
});

test('without a host nothing is available and every job fails with "no-host"', async () => {
  const vault = createNativeVault(new EventTarget());
  assert.equal(vault.hostVaultAvailable(), false);
  await assert.rejects(vault.vaultMembers('t'), { code: 'no-host' });
  assert.equal(fakePage().vault.hostVaultAvailable(), true);
});

test('job ids differ from one call to the next', () => {
  const { vault } = fakePage();
  const ids = new Set(Array.from({ length: 50 }, () => vault.newJobId()));
  assert.equal(ids.size, 50);
});
