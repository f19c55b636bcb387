// The host's native seal and open in the real WebKitGTK: files chosen in a
// page's file input get tokens before the input's change event; the host
// seals a chosen file into a path from the save dialog and opens it back,
// streaming, with progress in real bytes; failures and cancels leave nothing
// behind; other windows' tokens and unchosen targets are refused; the page
// keeps answering during a large job and the host's memory stays bounded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { open, readFile, readdir, readlink, rm, stat, writeFile, mkdir } from 'node:fs/promises';
import { randomFillSync, createHash } from 'node:crypto';
import { join } from 'node:path';
import { fatAvailable, mountFat } from './support/fat.mjs';
import { makeUser, startTestHost, launch, waitFor, BUILD_DIR, PRODUCT_HOST, ROOT } from './support/host.mjs';

const MiB = 1024 * 1024;
let user;
let host;
let folder;

// The page's client module, run in the page as it is, after the protocol's
// names it imports (its only import).
async function installClient(window = 0, into = host) {
  const module = async (path) =>
    (await readFile(join(ROOT, path), 'utf8'))
      .replace(/^import [^;]+;$/gm, '')
      .replace(/^export (const|class|function) /gm, '$1 ');
  const source = `${await module('ui/host/protocol.js')}\n${await module('ui/host/native-vault.js')}`;
  await into.eval(
    `window.__nv = new Function(${JSON.stringify(`${source}\nreturn createNativeVault;`)})()(window); return true;`,
    window,
  );
}

before(async () => {
  user = await makeUser();
  folder = join(user.root, 'files');
  await mkdir(folder);
  host = await startTestHost(user);
  await installClient(0);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

// Writes `size` random bytes to `path` in pieces; returns the SHA-256 of
// them. With `repeat`, one random piece is written over and over (large
// files, made quickly).
async function randomFile(path, size, { repeat = false } = {}) {
  const file = await open(path, 'w');
  const hash = createHash('sha256');
  const piece = randomFillSync(Buffer.alloc(8 * MiB));
  try {
    for (let left = size; left > 0;) {
      const part = piece.subarray(0, Math.min(left, piece.length));
      if (!repeat) randomFillSync(part);
      hash.update(part);
      await file.write(part);
      left -= part.length;
    }
  } finally {
    await file.close();
  }
  return hash.digest('hex');
}

async function sha256Of(path) {
  const hash = createHash('sha256');
  const file = await open(path);
  try {
    for await (const chunk of file.createReadStream({ highWaterMark: 8 * MiB })) hash.update(chunk);
  } finally {
    await file.close().catch(() => {});
  }
  return hash.digest('hex');
}

// Chooses `paths` in a file input of the page, as the user does; returns
// what the input's change handler saw: each File with the token known then.
async function choose(paths, window = 0) {
  const before = host.events.length;
  await host.eval(
    `
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = ${paths.length > 1};
    window.__chosen = null;
    input.addEventListener('change', () => {
      window.__chosen = [...input.files].map((f) => ({ name: f.name, size: f.size, token: window.__nv.tokenForFile(f) }));
    });
    document.body.append(input);
    input.click();`,
    window,
  );
  const asked = await host.event(
    (e) => host.events.indexOf(e) >= before && e.event === 'file-chooser',
    'the file chooser',
  );
  assert.equal(asked.window, window);
  await host.request('file-chooser-answer', { paths });
  return waitFor(() => host.eval('return window.__chosen', window), 'the input to change');
}

// Asks the save dialog from the page and answers it with `path`.
async function chooseTarget(path, window = 0) {
  const before = host.events.length;
  const answer = host.eval(`return await window.__nv.chooseTarget(${JSON.stringify(path)});`, window);
  await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog');
  await host.request('save-answer', { path });
  assert.equal(await answer, path);
  return path;
}

// Runs a job through the page's client: { ok, value | code, progress }.
function runJob(method, request, window = 0) {
  return host.eval(
    `
    const progress = [];
    try {
      const value = await window.__nv.${method}({ ...${JSON.stringify(request)}, onProgress: (p) => progress.push(p) });
      return { ok: true, value, progress };
    } catch (error) {
      return { ok: false, code: error.code, progress };
    }`,
    window,
  );
}

const names = async () => (await readdir(folder)).sort();

test("a chosen File keeps its token through the page's garbage collections", async () => {
  const source = join(folder, 'kept.txt');
  await writeFile(source, 'kept');
  await choose([source]);
  // The page keeps only the input; the File's script object is made again
  // after a collection unless something holds it.
  const tokens = await host.eval(`
    const input = [...document.querySelectorAll('input[type=file]')].at(-1);
    const first = window.__nv.tokenForFile(input.files[0]);
    for (let round = 0; round < 2; round++) {
      for (let i = 0; i < 40; i++) {
        const junk = [];
        for (let j = 0; j < 200000; j++) junk.push({ j });
      }
      await new Promise((ok) => setTimeout(ok, 300));
    }
    return [first, window.__nv.tokenForFile(input.files[0])];`);
  assert.match(tokens[0] ?? '', /^[0-9a-f]{32}$/);
  assert.equal(tokens[1], tokens[0]);
  await rm(source);
});

test('choosing the same file again keeps its token, though no change event comes', async () => {
  const source = join(folder, 'again.txt');
  await writeFile(source, 'again');
  await host.eval(`
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'chosenTwice';
    document.body.append(input);`);
  const chooseInto = async () => {
    const before = host.events.length;
    await host.eval(
      "window.__seen = document.getElementById('chosenTwice').files[0]; document.getElementById('chosenTwice').click();",
    );
    await host.event((e) => host.events.indexOf(e) >= before && e.event === 'file-chooser', 'the file chooser');
    await host.request('file-chooser-answer', { paths: [source] });
    // The input takes the new choice without telling: wait for its new File.
    return waitFor(
      () =>
        host.eval(`
          const file = document.getElementById('chosenTwice').files[0];
          return file && file !== window.__seen ? { token: window.__nv.tokenForFile(file) } : null;`),
      'the chosen File',
    );
  };
  const first = await chooseInto();
  const again = await chooseInto();
  assert.match(first.token ?? '', /^[0-9a-f]{32}$/);
  assert.equal(again.token, first.token);
  await host.eval("document.getElementById('chosenTwice').remove();");
  await rm(source);
});

test('a chosen file is sealed into a chosen path and opened back to another, byte for byte', async () => {
  const size = 5 * MiB + 123;
  const source = join(folder, 'photo è.bin');
  const digest = await randomFile(source, size);
  const [chosen] = await choose([source]);
  assert.equal(chosen.name, 'photo è.bin');
  assert.match(chosen.token ?? '', /^[0-9a-f]{32}$/, 'the token is known when the input changes');

  const vaultPath = await chooseTarget(join(folder, 'photo è.bin.vault'));
  const sealed = await runJob('sealNamedFile', {
    job: 'seal-1',
    token: chosen.token,
    target: vaultPath,
    password: 'correct horse',
    keyLength: 192,
    fileName: chosen.name,
    mimeType: 'application/x-test',
    keep: true,
  });
  assert.equal(sealed.ok, true, sealed.code);
  const text = await readFile(vaultPath, 'utf8');
  const { ciphertext, ...members } = JSON.parse(text);
  assert.deepEqual(sealed.value.members, members);
  assert.equal(members.keyLength, 192);
  assert.equal(members.size, size);
  assert.equal(sealed.value.size, (await stat(vaultPath)).size);
  const writing = sealed.progress.filter((p) => p.stage === 'writing');
  assert.ok(writing.length >= 1);
  assert.ok(writing.every((p) => p.job === 'seal-1' && p.total === size && p.done <= size));
  assert.deepEqual(sealed.progress.at(-1), { job: 'seal-1', stage: 'writing', done: size, total: size });

  // Kept: the page reads the written vault back by its token, whole.
  const kept = sealed.value.token;
  assert.match(kept, /^[0-9a-f]{32}$/);
  const readBack = await host.eval(`
    const bytes = await window.__VELMORA__.files.read(${JSON.stringify(kept)});
    return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('');`);
  assert.equal(readBack, createHash('sha256').update(text).digest('hex'));
  assert.deepEqual(await host.eval(`return await window.__nv.vaultMembers(${JSON.stringify(kept)});`), members);

  const output = await chooseTarget(join(folder, 'photo copy.bin'));
  const opened = await runJob('openNamedVault', {
    job: 'open-1',
    token: kept,
    target: output,
    password: 'correct horse',
    now: Date.now(),
  });
  assert.equal(opened.ok, true, opened.code);
  assert.deepEqual(opened.value, { members, size });
  assert.deepEqual(await names(), ['photo è.bin', 'photo è.bin.vault'], 'nothing is named before the commit');
  assert.deepEqual(await host.eval("return await window.__nv.commitOpenedVault('open-1');"), {});
  assert.equal(await sha256Of(output), digest);
  // Reports come in stage order (one may be thinned out), reading first, writing last.
  const order = opened.progress.map((p) => ['reading', 'deriving', 'writing'].indexOf(p.stage));
  assert.deepEqual(order, order.toSorted());
  assert.equal(opened.progress[0].stage, 'reading');
  assert.deepEqual(opened.progress.at(-1), {
    job: 'open-1',
    stage: 'writing',
    done: ciphertext.length,
    total: ciphertext.length,
  });
  assert.deepEqual(await names(), ['photo copy.bin', 'photo è.bin', 'photo è.bin.vault']);
  for (const name of await names()) await rm(join(folder, name));
});

test('a wrong password, a flipped tag byte and a cancel leave no output and no temporary file', async () => {
  const source = join(folder, 'big.bin');
  await randomFile(source, 48 * MiB);
  const vaultPath = await chooseTarget(join(folder, 'big.vault'));
  const [{ token }] = await choose([source]);
  const sealed = await runJob('sealNamedFile', {
    job: 's',
    token,
    target: vaultPath,
    password: 'pw',
    fileName: 'big.bin',
  });
  assert.equal(sealed.ok, true, sealed.code);
  const text = await readFile(vaultPath, 'latin1');
  const at = text.lastIndexOf('"') - 6; // a Base64 digit of the tag, clear of padding
  await writeFile(
    join(folder, 'flipped.vault'),
    text.slice(0, at) + (text[at] === 'A' ? 'B' : 'A') + text.slice(at + 1),
    'latin1',
  );
  const [vaultFile, flippedFile] = await choose([vaultPath, join(folder, 'flipped.vault')]);
  const output = await chooseTarget(join(folder, 'out.bin'));
  const present = await names();

  const cases = [
    ['a wrong password', { token: vaultFile.token, password: 'not pw' }, 'wrong-password'],
    ['a flipped tag byte', { token: flippedFile.token, password: 'pw' }, 'wrong-password'],
  ];
  for (const [what, request, code] of cases) {
    const opened = await runJob('openNamedVault', { job: 'o', target: output, now: Date.now(), ...request });
    assert.deepEqual([opened.ok, opened.code], [false, code], what);
    assert.deepEqual(await names(), present, what);
  }

  // Cancelled from the page while it runs, both ways. The test host holds
  // the job's work back until the cancel has been taken, so a fast machine
  // cannot finish the job first; released, the job makes its output file
  // and meets the cancel at its first check. (Cancels mid-stream are the
  // core's tests.)
  for (const [method, request] of [
    ['sealNamedFile', { token, target: join(folder, 'big.vault'), password: 'pw', fileName: 'big.bin' }],
    ['openNamedVault', { token: vaultFile.token, target: output, password: 'pw', now: Date.now() }],
  ]) {
    const before = await stat(vaultPath);
    await host.request('hold-vault-jobs', { hold: true });
    const taken = await host.eval(`
      window.__ended = window.__nv.${method}({ ...${JSON.stringify(request)}, job: 'c' }).then(
        () => ({ ok: true }),
        (error) => ({ ok: false, code: error.code }),
      );
      // A cancel that overtakes the job's start finds no job: ask again.
      for (let i = 0; i < 500; i += 1) {
        if (await window.__nv.cancelVaultJob('c')) return true;
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      return false;`);
    assert.equal(taken, true, `${method}: the running job took the cancel`);
    assert.equal(await host.request('hold-vault-jobs', { hold: false }), 1, `${method}: one job was held`);
    assert.deepEqual(await host.eval('return await window.__ended;'), { ok: false, code: 'cancelled' }, method);
    assert.deepEqual(await names(), present, method);
    assert.equal((await stat(vaultPath)).mtimeMs, before.mtimeMs, `${method}: the earlier vault is untouched`);
  }
  assert.equal(await host.eval("return await window.__nv.cancelVaultJob('c');"), false);
  for (const name of await names()) await rm(join(folder, name));
});

test("another window's token and a target not chosen in this window are refused", async () => {
  const source = join(folder, 'mine.txt');
  await writeFile(source, 'only for window 0');
  const [{ token }] = await choose([source]);
  const target = await chooseTarget(join(folder, 'mine.vault'));

  const second = launch(PRODUCT_HOST, user);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await host.event({ event: 'window', window: 1 });
  await host.loaded(1);
  await installClient(1);
  const seal = (request, window) =>
    runJob('sealNamedFile', { job: 'r', password: 'pw', fileName: 'mine.txt', ...request }, window);
  const [own] = await choose([source], 1);
  const cases = [
    ["window 0's token in window 1", { token, target }, 1, 'unknown-file'],
    ["window 0's target in window 1", { token: own.token, target }, 1, 'forbidden-path'],
    ['a target never chosen', { token, target: join(folder, 'elsewhere.vault') }, 0, 'forbidden-path'],
    ['the source itself', { token, target: source }, 0, 'forbidden-path'],
  ];
  for (const [what, request, window, code] of cases) {
    const result = await seal(request, window);
    assert.deepEqual([result.ok, result.code], [false, code], what);
  }
  const members = await host.eval(
    `try { await window.__nv.vaultMembers(${JSON.stringify(token)}); } catch (e) { return e.code; }`,
    1,
  );
  assert.equal(members, 'unknown-file');
  assert.deepEqual(await names(), ['mine.txt']);
  // Forbidden in window 1, the same target is fine in window 0, where it was chosen.
  assert.equal((await seal({ token, target }, 0)).ok, true);

  // A job whose window closes is cancelled: no vault, no temporary file.
  // Held back as above, the job is surely still running when the window goes.
  const large = join(folder, 'large.bin');
  await randomFile(large, 256 * MiB, { repeat: true });
  const [{ token: largeToken }] = await choose([large], 1);
  const orphan = await chooseTarget(join(folder, 'orphan.vault'), 1);
  await host.request('hold-vault-jobs', { hold: true });
  await host.eval(
    `window.__nv.sealNamedFile({ job: 'orphan', token: ${JSON.stringify(largeToken)}, target: ${JSON.stringify(orphan)},
      password: 'pw', fileName: 'large.bin' }).catch(() => {});
    return true;`,
    1,
  );
  await waitFor(async () => (await host.request('hold-vault-jobs', { hold: true })) === 1, 'the job to start');
  await host.request('close', { window: 1 });
  await host.event({ event: 'closed', window: 1 });
  const ended = host.events.length;
  assert.equal(await host.request('hold-vault-jobs', { hold: false }), 1);
  await host.event((e) => host.events.indexOf(e) >= ended && e.event === 'held-vault-job-ended', 'the job to end');
  assert.deepEqual(await names(), ['large.bin', 'mine.txt', 'mine.vault']);
  assert.deepEqual(await hostFilesIn(folder), []);
  assert.equal(await host.eval('return 6 * 7', 0), 42);
  for (const name of await names()) await rm(join(folder, name));
});

// Where the host decrypts an open first, and where it writes down its temporaries: folders of its profile.
const profileOf = (owner) => join(owner.data, 'com.tarnwick.velmora');
const staging = (owner = user) => join(profileOf(owner), 'staging');

// Runs `body` with the helpers above aimed at `other` instead of the shared host.
async function withHost(other, body) {
  const shared = host;
  host = other;
  try {
    return await body();
  } finally {
    host = shared;
  }
}

// The first file of `dir` whose name ends in .tmp and that has grown past `size`.
async function grownTemporary(dir, size) {
  for (const name of await readdir(dir)) {
    if (name.endsWith('.tmp') && (await stat(join(dir, name)).catch(() => ({ size: 0 }))).size > size) return name;
  }
  return null;
}

// A drive without nameless files (a USB stick's FAT): a killed seal leaves a
// named temporary there, which the next start removes through the journal,
// with no write into that drive; a killed open never puts a byte there, since
// it decrypts into the profile's staging folder first.
test(
  'killed during a seal or an open aimed at a FAT drive, the next start leaves no file of ours on it',
  { skip: !fatAvailable() && 'needs fusefat and mkfs.vfat' },
  async () => {
    const own = await makeUser();
    const fat = await mountFat(own.root);
    let other = await startTestHost(own);
    try {
      await installClient(0, other);
      const source = join(own.root, 'big.bin');
      await randomFile(source, 96 * MiB, { repeat: true });
      const vaultHome = join(own.root, 'big.vault');
      const target = join(fat.path, 'big.vault');
      await withHost(other, async () => {
        const [{ token }] = await choose([source]);
        await chooseTarget(vaultHome);
        const sealed = await runJob('sealNamedFile', {
          job: 's0',
          token,
          target: vaultHome,
          password: 'pw',
          fileName: 'x',
        });
        assert.equal(sealed.ok, true, sealed.code);
        await chooseTarget(target);
        const request = { job: 's1', token, target, password: 'pw', fileName: 'x' };
        await host.eval(`window.__nv.sealNamedFile(${JSON.stringify(request)}).catch(() => {}); return true;`);
      });
      const leftover = await waitFor(
        () => grownTemporary(fat.path, 8 * MiB),
        'the seal to grow on the drive',
        60_000,
        5,
      );
      other.kill();
      assert.equal((await other.exited).signal, 'SIGKILL');
      assert.match(leftover, /^\.big\.vault\.[0-9a-f]{16}\.tmp$/);
      assert.deepEqual(await readdir(fat.path), [leftover], 'the killed seal left its temporary');

      other = await startTestHost(own);
      assert.deepEqual(await readdir(fat.path), [], 'the next start removed it');

      await installClient(0, other);
      const output = join(fat.path, 'big.bin');
      await withHost(other, async () => {
        const [{ token }] = await choose([vaultHome]);
        await chooseTarget(output);
        const request = { job: 'o1', token, target: output, password: 'pw', now: Date.now() };
        await host.eval(`window.__nv.openNamedVault(${JSON.stringify(request)}).catch(() => {}); return true;`);
        await waitFor(async () => (await hostFilesIn(staging(own))).length === 1 || null, 'the open to decrypt');
      });
      other.kill();
      assert.equal((await other.exited).signal, 'SIGKILL');
      assert.deepEqual(await readdir(fat.path), [], 'no byte of the open reached the drive');
      other = await startTestHost(own);
      assert.deepEqual(await readdir(staging(own)), []);
      assert.deepEqual(await readdir(join(profileOf(own), 'temporaries')), []);
    } finally {
      other.kill();
      await other.exited;
      await fat.unmount();
      await own.remove();
    }
  },
);

// A recovered file that cannot take its place (its folder went meanwhile)
// stays on offer: another commit puts it elsewhere, with no second open.
test('a failed place keeps the recovered file for another commit, and the page going drops it', async () => {
  const source = join(folder, 'kept.bin');
  const hash = await randomFile(source, 3 * MiB);
  const vaultPath = await chooseTarget(join(folder, 'kept.vault'));
  const [{ token }] = await choose([source]);
  const sealed = await runJob('sealNamedFile', { job: 'k', token, target: vaultPath, password: 'pw', fileName: 'x' });
  assert.equal(sealed.ok, true, sealed.code);
  const [vaultFile] = await choose([vaultPath]);
  const opened = await runJob('openNamedVault', { job: 'ko', token: vaultFile.token, password: 'pw', now: Date.now() });
  assert.equal(opened.ok, true, opened.code);

  await mkdir(join(folder, 'gone'));
  const lost = await chooseTarget(join(folder, 'gone', 'kept copy.bin'));
  await rm(join(folder, 'gone'), { recursive: true });
  const commit = (target) =>
    host.eval(`
      try { return await window.__VELMORA__.core.invoke('vault.commit', ${JSON.stringify({ job: 'ko', target })}); }
      catch (error) { return { failed: String(error.code ?? error.message) }; }`);
  assert.deepEqual(await commit(lost), { failed: 'io' });
  const second = await chooseTarget(join(folder, 'kept copy.bin'));
  assert.deepEqual(await commit(second), {});
  assert.equal(await sha256Of(second), hash);
  assert.deepEqual(await hostFilesIn(staging()), []);
  for (const name of await names()) await rm(join(folder, name));
});

// The host's open files that lie in `dir` (a nameless file shows as "#N (deleted)").
async function hostFilesIn(dir) {
  const { pid } = host.events.find((e) => e.event === 'started');
  const found = [];
  for (const fd of await readdir(`/proc/${pid}/fd`)) {
    const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    if (target.startsWith(`${dir}/`)) found.push(target);
  }
  return found;
}

test('an open verified but not committed leaves no file when its page reloads or its window closes', async () => {
  const source = join(folder, 'secret.bin');
  await randomFile(source, 8 * MiB);
  const vaultPath = await chooseTarget(join(folder, 'secret.vault'));
  const [{ token }] = await choose([source]);
  const sealed = await runJob('sealNamedFile', { job: 's', token, target: vaultPath, password: 'pw', fileName: 'x' });
  assert.equal(sealed.ok, true, sealed.code);
  await rm(source);
  const present = await names();

  const seen = host.events.length;
  const second = launch(PRODUCT_HOST, user);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  const window = (await host.event((e) => host.events.indexOf(e) >= seen && e.event === 'window', 'a window')).window;
  await host.loaded(window);
  for (const ending of ['reload', 'close']) {
    await installClient(window);
    const [vaultFile] = await choose([vaultPath], window);
    const output = await chooseTarget(join(folder, 'secret copy.bin'), window);
    const opened = await runJob(
      'openNamedVault',
      { job: 'o', token: vaultFile.token, target: output, password: 'pw', now: Date.now() },
      window,
    );
    assert.equal(opened.ok, true, opened.code);
    // Decrypted into the profile's staging folder, only this user's, and held there without a name.
    assert.equal((await hostFilesIn(staging())).length, 1, `${ending}: the verified file is held, without a name`);
    assert.deepEqual(await hostFilesIn(folder), [], ending);
    assert.deepEqual(await names(), present, ending);
    if (ending === 'reload') {
      await host.open('/index.html', window);
    } else {
      await host.request('close', { window });
      await host.event({ event: 'closed', window });
    }
    await waitFor(async () => (await hostFilesIn(staging())).length === 0 || null, `${ending}: the file to be dropped`);
    assert.deepEqual(await names(), present, ending);
  }
  assert.equal(await host.eval('return 6 * 7', 0), 42);
  for (const name of await names()) await rm(join(folder, name));
});

// Runs `body` (page code, awaited) while a 10 ms timer ticks; the longest
// gap between ticks, their count and the time taken.
const timedInPage = (body) =>
  host.eval(`
    let last = performance.now();
    let longest = 0;
    let ticks = 0;
    const timer = setInterval(() => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      ticks += 1;
    }, 10);
    const started = performance.now();
    try {
      ${body}
    } finally {
      clearInterval(timer);
    }
    return { longest, ticks, ms: performance.now() - started };`);

test("GTK's own open chooser answers a file input: several files or one, the accept list as its filter, cancel", async () => {
  const other = await makeUser();
  const gtk = await startTestHost(other, { env: { VELMORA_TEST_GTK_OPEN_DIALOG: '1' } });
  try {
    await installClient(0, gtk);
    const source = join(other.root, 'chosen.txt');
    await writeFile(source, 'picked in GTK');
    const ask = (attributes) =>
      gtk.eval(`
        const input = document.createElement('input');
        input.type = 'file';
        Object.assign(input, ${JSON.stringify(attributes)});
        window.__chosen = null;
        input.addEventListener('change', () => {
          window.__chosen = [...input.files].map((f) => ({ name: f.name, token: window.__nv.tokenForFile(f) }));
        });
        input.addEventListener('cancel', () => (window.__chosen = 'cancelled'));
        document.body.append(input);
        input.click();`);
    const chooser = () => waitFor(async () => (await gtk.request('save-choosers'))[0], 'the GTK chooser');

    await ask({ multiple: true, accept: 'text/plain' });
    const shown = await chooser();
    assert.deepEqual(
      [shown.action, shown.multiple, shown.filtered, shown.filters],
      ['open', true, true, 2],
      JSON.stringify(shown),
    );
    await gtk.request('open-chooser-answer', { path: source });
    const [picked] = await waitFor(() => gtk.eval('return window.__chosen'), 'the input to change');
    assert.equal(picked.name, 'chosen.txt');
    assert.match(picked.token ?? '', /^[0-9a-f]{32}$/);

    await waitFor(async () => (await gtk.request('save-choosers')).length === 0, 'the chooser to close');
    await ask({});
    const plain = await chooser();
    assert.deepEqual([plain.multiple, plain.filtered], [false, false]);
    await gtk.request('open-chooser-answer', { path: null });
    await waitFor(async () => (await gtk.request('save-choosers')).length === 0, 'the chooser to close');
    // No change event: the input got no files.
    assert.ok([null, 'cancelled'].includes(await gtk.eval('return window.__chosen')));
    assert.equal(await gtk.eval("return document.querySelectorAll('input[type=file]')[1].files.length"), 0);
  } finally {
    await gtk.close();
    await other.remove();
  }
});

test('during a 256 MiB seal the page keeps answering: a timer keeps firing', async () => {
  const source = join(folder, 'large.bin');
  await randomFile(source, 256 * MiB, { repeat: true });
  const [{ token }] = await choose([source]);
  const target = await chooseTarget(join(folder, 'large.vault'));
  // The same timer in the idle page, for scale: the machine's own noise.
  const idle = await timedInPage('await new Promise((ok) => setTimeout(ok, 1500));');
  const result = await timedInPage(`
    await window.__nv.sealNamedFile({ job: 'large', token: ${JSON.stringify(token)}, target: ${JSON.stringify(target)},
      password: 'pw', fileName: 'large.bin' });`);
  const shown = ({ ticks, longest }) => `${ticks} ticks, longest gap ${longest.toFixed(1)} ms`;
  console.log(
    `256 MiB native seal: ${result.ms.toFixed(0)} ms; page timer: ${shown(result)} (idle page: ${shown(idle)})`,
  );
  assert.ok(result.ticks > 0);
  assert.ok(result.longest < 1000, `the page stalled for ${result.longest} ms`);
  for (const name of await names()) await rm(join(folder, name));
});

// Resident memory of a process in bytes: now and at its peak since the last reset.
async function memoryOf(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const kib = (field) => Number(status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))[1]) * 1024;
  return { now: kib('VmRSS'), peak: kib('VmHWM') };
}

test('a 1 GiB seal and open finish with the host process far below a whole-file copy of memory', async () => {
  const { pid } = host.events.find((e) => e.event === 'started');
  const size = 1024 * MiB;
  const source = join(folder, 'huge.bin');
  const digest = await randomFile(source, size, { repeat: true });
  const [{ token }] = await choose([source]);
  const target = await chooseTarget(join(folder, 'huge.vault'));
  const output = await chooseTarget(join(folder, 'huge copy.bin'));
  const idle = (await memoryOf(pid)).now;
  await writeFile(`/proc/${pid}/clear_refs`, '5'); // the peak starts again from here
  // The kernel's peak misses memory mapped and unmapped between its updates: sample as well.
  let sampled = idle;
  const sampler = setInterval(() => {
    memoryOf(pid).then(
      ({ now }) => (sampled = Math.max(sampled, now)),
      () => {},
    );
  }, 50);
  const started = Date.now();
  const sealed = await runJob('sealNamedFile', {
    job: 'h',
    token,
    target,
    password: 'pw',
    fileName: 'huge.bin',
    keep: true,
  });
  assert.equal(sealed.ok, true, sealed.code);
  const sealMs = Date.now() - started;
  const opened = await runJob('openNamedVault', {
    job: 'h',
    token: sealed.value.token,
    target: output,
    password: 'pw',
    now: Date.now(),
  });
  assert.equal(opened.ok, true, opened.code);
  assert.deepEqual(await host.eval("return await window.__nv.commitOpenedVault('h');"), {});
  const openMs = Date.now() - started - sealMs;
  clearInterval(sampler);
  const peak = Math.max((await memoryOf(pid)).peak, sampled);
  const above = peak - idle;
  console.log(
    `1 GiB native seal ${sealMs} ms, open ${openMs} ms; host resident: idle ${(idle / MiB).toFixed(0)} MiB, ` +
      `peak ${(peak / MiB).toFixed(0)} MiB (${(above / MiB).toFixed(0)} MiB above idle)`,
  );
  assert.ok(above < 1.5 * 1024 * MiB, `the host grew by ${above} bytes`);
  assert.equal(await sha256Of(output), digest);
  for (const name of await names()) await rm(join(folder, name));
});

test("the page weighs a vault against the store's room before reading it back", async () => {
  // The store's rule, run in the page as it is (it imports nothing): WebKit's
  // estimate must answer, or a vault of gigabytes would be read into the page
  // only for its write to fail.
  const source = (await readFile(join(ROOT, 'ui/workflow/store-full.js'), 'utf8')).replace(/^export /gm, '');
  const answer = await host.eval(`
    const { storeHasRoom } = new Function(${JSON.stringify(`${source}\nreturn { storeHasRoom };`)})();
    const { quota, usage } = await navigator.storage.estimate();
    return { quota, usage, small: await storeHasRoom(1024 * 1024), large: await storeHasRoom(quota) };`);
  assert.ok(Number.isFinite(answer.quota) && answer.quota > 0, JSON.stringify(answer));
  assert.ok(Number.isFinite(answer.usage), JSON.stringify(answer));
  assert.deepEqual([answer.small, answer.large], [true, false]);
});

// Where `needle` lies in the memory of process `pid`: each copy's address,
// with the 160 bytes before it, in its readable private and anonymous
// mappings, as a core dump would hold them, and the range of its [heap]. Only pages that are present are read (pagemap), so
// the engine's large reservations cost nothing.
async function copiesInMemory(pid, needle) {
  const PAGE = 4096;
  const regions = [];
  let heap = [0, 0];
  for (const line of (await readFile(`/proc/${pid}/maps`, 'utf8')).split('\n')) {
    const [range, perms, , , inode, name = ''] = line.trim().split(/\s+/);
    if (!range || !perms.startsWith('r') || (inode !== '0' && !perms.includes('w')) || name === '[vvar]') continue;
    regions.push(range.split('-').map((hex) => parseInt(hex, 16)));
    if (name === '[heap]') heap = regions.at(-1);
  }
  const memory = await open(`/proc/${pid}/mem`, 'r');
  const pagemap = await open(`/proc/${pid}/pagemap`, 'r');
  const copies = [];
  const scan = async (start, end) => {
    const buffer = Buffer.alloc(end - start);
    const { bytesRead } = await memory.read(buffer, 0, buffer.length, start).catch(() => ({ bytesRead: 0 }));
    const seen = buffer.subarray(0, bytesRead);
    for (let i = seen.indexOf(needle); i >= 0; i = seen.indexOf(needle, i + 1)) {
      copies.push({ address: start + i, before: seen.subarray(Math.max(0, i - 160), i).toString('latin1') });
    }
  };
  try {
    for (const [start, end] of regions) {
      // Runs of present pages, read in pieces of at most 64 MiB.
      let run = null;
      for (let page = start; page < end; page += PAGE * 8192) {
        const count = Math.min(8192, (end - page) / PAGE);
        const entries = Buffer.alloc(count * 8);
        await pagemap.read(entries, 0, entries.length, (page / PAGE) * 8);
        for (let k = 0; k < count; k++) {
          const present = (entries.readUInt32LE(k * 8 + 4) & 0xc0000000) !== 0;
          const at = page + k * PAGE;
          if (present) {
            run ??= at;
            if (at + PAGE - run >= 64 * MiB) {
              await scan(run, at + PAGE);
              run = null;
            }
          } else if (run !== null) {
            await scan(run, at);
            run = null;
          }
        }
      }
      if (run !== null) await scan(run, end);
    }
  } finally {
    await memory.close();
    await pagemap.close();
  }
  return { copies, heap };
}

// The host's own copies of a password go once its job is done: the call's
// body as it read it, the JSON parser's buffers, the parsed arguments, the
// requests its jobs held, the derived key. Two passwords: a long one, and a
// short one that a string keeps inside itself. They are made in the page
// from a seed, so no script of this test carries them. Two looks: every
// heap block the host frees is searched as it goes (support/freed_secret.c,
// preloaded), which sees a copy whatever happens to its memory later; and
// the host's memory is read at the end, as a core dump would hold it. What
// WebKit itself keeps of a request's body in this process (its copy of the
// page's fetch, the call's JSON text as the page wrote it) lives in WebKit's
// own allocator, beyond the host's reach: the scan counts the copies in
// glibc's heaps, where the host's code allocates ([heap] and the thread
// arenas' heaps the watcher saw), and WebKit's request text wherever it is.
// A freed block of WebKit's that another of its strings reuses keeps the
// password's tail without that text, so the place is what tells them apart.
// The page's own copies live in the web process (see the threat model). What is
// looked for of the long password is its part past the first 16 bytes: the
// allocator writes its own links over the start of a freed block, and the
// rest stays.
test('after seals and opens, the host holds no copy of a password of its own', async () => {
  const own = await makeUser();
  const seed = randomFillSync(Buffer.alloc(16)).toString('hex');
  // Each password as the page makes it, and as this test does.
  const made = [
    {
      inPage: `'pässphrase Zq8 ' + [...${JSON.stringify(seed)}].reverse().join('')`,
      text: `pässphrase Zq8 ${[...seed].reverse().join('')}`,
    },
    { inPage: `'Zq8-' + ${JSON.stringify(seed)}.slice(0, 11)`, text: `Zq8-${seed.slice(0, 11)}` },
  ];
  const needles = made.map(({ text }) => {
    const bytes = Buffer.from(text, 'utf8');
    return bytes.length > 16 ? bytes.subarray(16) : bytes;
  });
  // The preloaded watcher gets them masked, so the host's environment and memory never hold them.
  const secretFile = join(own.root, 'freed-secret');
  const report = join(own.root, 'freed-report');
  const arenas = join(own.root, 'freed-arenas');
  await writeFile(
    secretFile,
    needles.map((needle) => Buffer.from(needle.map((byte) => byte ^ 0x5a)).toString('hex')).join('\n'),
  );
  // A host of its own, which has run nothing else.
  const other = await startTestHost(own, {
    env: {
      LD_PRELOAD: join(BUILD_DIR, 'velmora-freed-secret.so'),
      VELMORA_FREED_SECRET: secretFile,
      VELMORA_FREED_REPORT: report,
      VELMORA_FREED_ARENAS: arenas,
    },
  });
  try {
    await installClient(0, other);
    await withHost(other, async () => {
      const dir = join(own.root, 'files');
      await mkdir(dir);
      const source = join(dir, 'wiped.bin');
      await randomFile(source, 2 * MiB);
      for (const [at, { inPage }] of made.entries()) {
        const vaultPath = await chooseTarget(join(dir, `wiped ${at}.vault`));
        const [{ token }] = await choose([source]);
        const output = await chooseTarget(join(dir, `wiped copy ${at}.bin`));
        const result = await host.eval(`
          const password = ${inPage};
          await window.__nv.sealNamedFile({ job: 'w${2 * at + 1}', token: ${JSON.stringify(token)},
            target: ${JSON.stringify(vaultPath)}, password, fileName: 'x' });
          return 'sealed';`);
        assert.equal(result, 'sealed');
        const [vaultFile] = await choose([vaultPath]);
        assert.equal(
          await host.eval(`
            const password = ${inPage};
            await window.__nv.openNamedVault({ job: 'w${2 * at + 2}', token: ${JSON.stringify(vaultFile.token)},
              target: ${JSON.stringify(output)}, password, now: Date.now() });
            await window.__nv.commitOpenedVault('w${2 * at + 2}');
            return 'opened';`),
          'opened',
        );
        assert.equal(await sha256Of(output), await sha256Of(source));
      }
      const { pid } = host.events.find((e) => e.event === 'started');
      // The watcher makes its report as it starts: a missing one is a host it did not watch.
      assert.equal(await readFile(report, 'utf8'), '', 'blocks the host freed with a password still in them');
      const inWebKitsRequest = (before) =>
        /\{"job":"w[1-4]","token":"[0-9a-f]+",.*"password":"(p\xc3\xa4ssphrase Zq8 )?$/.test(before);
      const ARENA_HEAP = 64 * MiB;
      const arenaHeaps = (await readFile(arenas, 'utf8').catch(() => ''))
        .split('\n')
        .filter(Boolean)
        .map((hex) => parseInt(hex, 16));
      for (const needle of needles) {
        const { copies, heap } = await copiesInMemory(pid, needle);
        const inGlibc = ({ address }) =>
          (address >= heap[0] && address < heap[1]) ||
          arenaHeaps.some((base) => address >= base && address < base + ARENA_HEAP);
        assert.deepEqual(
          copies.filter((copy) => inGlibc(copy) && !inWebKitsRequest(copy.before)).map((copy) => copy.before),
          [],
          'copies the host made and did not wipe',
        );
      }
    });
  } finally {
    other.kill();
    await other.exited;
    await own.remove();
  }
});
