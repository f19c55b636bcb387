// Saving through the bridge (save dialog + write file), refusals for other
// paths and other origins, and browser downloads, in the real WebKitGTK.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, writeFile, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { makeUser, startTestHost, waitFor, ROOT } from './support/host.mjs';

const MB = 1024 * 1024;
let user;
let host;
let folder;
before(async () => {
  user = await makeUser();
  folder = join(user.root, 'saved');
  await mkdir(folder);
  host = await startTestHost(user);
});
after(async () => {
  await host?.close();
  await user?.remove();
});

// Starts dialog.save in the page, answers the scripted dialog with `answer`,
// and returns what the page got.
async function saveDialog(defaultPath, answer, window = 0) {
  const before = host.events.length;
  const result = host.eval(
    `return await window.__VELMORA__.dialog.save({ defaultPath: ${JSON.stringify(defaultPath)} });`,
    window,
  );
  const asked = await host.event(
    (e) => e.event === 'save-dialog' && host.events.indexOf(e) >= before,
    'the save dialog',
  );
  assert.equal(asked.defaultPath, defaultPath);
  await host.request('save-answer', { path: answer });
  return result;
}

// Writes bytes (given as an array of numbers) to `path` from the page; returns null or the error text.
function writeFromPage(path, bytes, window = 0) {
  return host.eval(
    `
    try { return await window.__VELMORA__.fs.writeFile(${JSON.stringify(path)}, new Uint8Array(${JSON.stringify(bytes)}), {}); }
    catch (e) { return 'error: ' + e.message; }`,
    window,
  );
}

test('a path chosen in the save dialog can be written with exactly the bytes; a second save replaces them', async () => {
  const target = join(folder, 'chosen file è.vault');
  assert.equal(await saveDialog('secret.txt.vault', target), target);
  const bytes = Array.from({ length: 256 }, (_, i) => i);
  assert.equal(await writeFromPage(target, bytes), null);
  assert.deepEqual([...(await readFile(target))], bytes);

  assert.equal(await writeFromPage(target, [7, 7, 7]), null);
  assert.deepEqual([...(await readFile(target))], [7, 7, 7]);
  assert.deepEqual((await readdir(folder)).sort(), ['chosen file è.vault']);
});

test('a write to any path not chosen in this window is refused with "forbidden path"', async () => {
  const other = join(folder, 'not-chosen.vault');
  await writeFile(other, 'untouched');
  assert.equal(await writeFromPage(other, [1, 2, 3]), `error: forbidden path: ${other}`);
  assert.equal(await writeFromPage('/etc/velmora-test', [1]), 'error: forbidden path: /etc/velmora-test');
  assert.equal(await readFile(other, 'utf8'), 'untouched');
  const missing = await host.eval(`
    try { await window.__VELMORA__.core.invoke('fs.write_file', new Uint8Array([1]), { headers: { options: '{}' } }); return 'written'; }
    catch (e) { return e.message; }`);
  assert.equal(missing, 'missing file path');
});

test('a cancelled save dialog answers null and adds no writable path', async () => {
  const [before] = await host.request('windows');
  assert.equal(await saveDialog('cancel-me.vault', null), null);
  const [after] = await host.request('windows');
  assert.equal(after.writable, before.writable);
});

test('bytes sent as a Blob or a large buffer arrive whole', async () => {
  const target = join(folder, 'big.bin');
  assert.equal(await saveDialog('big.bin', target), target);
  // Larger than the pieces the host reads a body in, and not a multiple of them.
  const size = 40 * 1024 * 1024 + 3;
  const fill = `
    const bytes = new Uint8Array(${size});
    for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));`;
  const digest = `Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('')`;
  for (const form of ['new Blob([bytes])', 'bytes', 'bytes.buffer']) {
    const sent = await host.eval(`${fill}
      await window.__VELMORA__.core.invoke('fs.write_file', ${form},
        { headers: { path: encodeURIComponent(${JSON.stringify(target)}), options: '{}' } });
      return ${digest};`);
    const written = await readFile(target);
    assert.equal(written.length, size, form);
    assert.equal(createHash('sha256').update(written).digest('hex'), sent, form);
  }
  assert.deepEqual(
    (await readdir(folder)).filter((name) => name.includes('big')),
    ['big.bin'],
  );
});

test('bodies of every size around the pieces the host reads in arrive byte-exact over the old content', async () => {
  const target = join(folder, 'sizes.bin');
  assert.equal(await saveDialog('sizes.bin', target), target);
  for (const size of [0, 1, 8 * MB - 1, 8 * MB, 8 * MB + 1, 16 * MB, 24 * MB + 7]) {
    await writeFile(target, 'previous content');
    const sent = await host.eval(`
      const bytes = new Uint8Array(${size});
      for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      await window.__VELMORA__.fs.writeFile(${JSON.stringify(target)}, bytes, {});
      return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('');`);
    const written = await readFile(target);
    assert.equal(written.length, size);
    assert.equal(createHash('sha256').update(written).digest('hex'), sent, `${size} bytes`);
  }
  assert.deepEqual(
    (await readdir(folder)).filter((name) => name.includes('sizes')),
    ['sizes.bin'],
  );
});

test('a body that does not match its announced length is refused and writes nothing', async () => {
  const target = join(folder, 'announced.bin');
  assert.equal(await saveDialog('announced.bin', target), target);
  await writeFile(target, 'original');
  const key = await host.request('key');
  const answers = await host.eval(`
    const send = async (bytes, announced) => {
      const r = await fetch('velmora://app/__ipc/fs.write_file', { method: 'POST', body: bytes, headers: {
        'Velmora-Call-Key': ${JSON.stringify(key)}, 'Content-Type': 'application/octet-stream',
        'Velmora-Body-Length': announced, path: encodeURIComponent(${JSON.stringify(target)}), options: '{}' } });
      return r.status + ' ' + await r.text();
    };
    return [await send(new Uint8Array(100), '99'), await send(new Uint8Array(100), '101'),
            await send(new Uint8Array(3 * 1024 * 1024), String(2 * 1024 * 1024))];`);
  assert.deepEqual(answers, [
    '400 reading the call failed: the body is longer than declared',
    '400 reading the call failed: the body ended early',
    '400 reading the call failed: the body is longer than declared',
  ]);
  assert.equal(await readFile(target, 'utf8'), 'original');
  assert.deepEqual(
    (await readdir(folder)).filter((name) => name.includes('announced')),
    ['announced.bin'],
  );
});

// Posts a raw body of `size` zero bytes to fs.write_file with `announced` as
// its announced length, straight through fetch; returns "status text".
async function postRaw(target, size, announced, options = '{}') {
  const key = await host.request('key');
  return host.eval(`
    const r = await fetch('velmora://app/__ipc/fs.write_file', { method: 'POST', body: new Uint8Array(${size}), headers: {
      'Velmora-Call-Key': ${JSON.stringify(key)}, 'Content-Type': 'application/octet-stream',
      'Velmora-Body-Length': ${JSON.stringify(String(announced))}, path: encodeURIComponent(${JSON.stringify(target)}),
      options: ${JSON.stringify(options)} } });
    return r.status + ' ' + await r.text();`);
}

test('a large body that proves shorter or longer than announced, pieces after it began, leaves the target and no new file', async () => {
  const existing = join(folder, 'streamed-old.bin');
  const fresh = join(folder, 'streamed-new.bin');
  assert.equal(await saveDialog('streamed-old.bin', existing), existing);
  assert.equal(await saveDialog('streamed-new.bin', fresh), fresh);
  await writeFile(existing, 'original');
  const cases = [
    { size: 20 * MB, announced: 20 * MB + 5, answer: '400 reading the call failed: the body ended early' },
    { size: 20 * MB, announced: 12 * MB, answer: '400 reading the call failed: the body is longer than declared' },
    { size: 20 * MB, announced: 20 * MB - 1, answer: '400 reading the call failed: the body is longer than declared' },
  ];
  for (const { size, announced, answer } of cases) {
    assert.equal(await postRaw(existing, size, announced), answer, `${size} sent, ${announced} announced`);
    assert.equal(await readFile(existing, 'utf8'), 'original');
    assert.equal(await postRaw(fresh, size, announced), answer, `${size} sent, ${announced} announced`);
    assert.deepEqual(
      (await readdir(folder)).filter((name) => name.includes('streamed')),
      ['streamed-old.bin'],
    );
  }
});

test("a write refused before its body is read answers the refusal, not the body's fault, and creates nothing", async () => {
  // Each body is announced one byte longer than it is: had the host read it
  // first, the answer would be "the body ended early".
  const gone = join(folder, 'gone-folder', 'lost.bin');
  await mkdir(join(folder, 'gone-folder'));
  assert.equal(await saveDialog('lost.bin', gone), gone);
  await rm(join(folder, 'gone-folder'), { recursive: true });
  const chosen = join(folder, 'refused.bin');
  assert.equal(await saveDialog('refused.bin', chosen), chosen);
  const other = join(folder, 'never-chosen.bin');
  const cases = [
    [other, '{}', `400 forbidden path: ${other}`],
    [chosen, '[1]', '400 invalid write options: expected a JSON object'],
    [gone, '{}', `400 failed to open file at path: ${gone} with error: No such file or directory`],
  ];
  for (const [target, options, answer] of cases) {
    assert.equal(await postRaw(target, 4 * MB, 4 * MB + 1, options), answer);
  }
  const names = await readdir(folder);
  assert.ok(!names.some((name) => /refused|never-chosen|lost/.test(name)), names.join(', '));
});

test('a page of another origin cannot call anything, even with the right key', async () => {
  // A path this window may write, so only the origin check stands in the way.
  const target = join(folder, 'guarded.vault');
  assert.equal(await saveDialog('guarded.vault', target), target);
  await writeFile(target, 'original');
  const key = await host.request('key');
  const page = await readFile(join(ROOT, 'tests', 'host', 'pages', 'foreign.html'));
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(page);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  try {
    const url = `http://127.0.0.1:${server.address().port}/foreign.html`;
    await host.open(url);
    const before = host.events.length;
    const outcome = await host.eval(`
      const call = async (command, body, headers) => {
        try {
          const r = await fetch('velmora://app/__ipc/' + command, { method: 'POST', body,
            headers: { 'Velmora-Call-Key': ${JSON.stringify(key)}, ...headers } });
          return r.status + ' ' + await r.text();
        } catch (e) { return 'blocked: ' + e.message; }
      };
      return {
        bridge: typeof window.__VELMORA__, internals: typeof window.__VELMORA_INTERNALS__,
        greet: await call('greet', '{"name":"x"}', { 'Content-Type': 'application/json' }),
        save: await call('dialog.save', '{"options":{}}', { 'Content-Type': 'application/json' }),
        write: await call('fs.write_file', new Uint8Array([1, 2]), { path: encodeURIComponent(${JSON.stringify(target)}), options: '{}' }),
        open: await call('opener.open_url', '{"url":"https://example.org"}', { 'Content-Type': 'application/json' }),
      };`);
    assert.equal(outcome.bridge, 'undefined');
    assert.equal(outcome.internals, 'undefined');
    for (const [command, answer] of Object.entries({
      greet: 'greet',
      save: 'dialog.save',
      write: 'fs.write_file',
      open: 'opener.open_url',
    })) {
      assert.ok(
        outcome[command] === `403 Command ${answer} not allowed by ACL` || outcome[command].startsWith('blocked: '),
        `${command}: ${outcome[command]}`,
      );
    }
    assert.equal(await readFile(target, 'utf8'), 'original');
    assert.deepEqual(
      host.events.slice(before).filter((e) => e.event !== 'loaded'),
      [],
    );
  } finally {
    server.close();
    await host.open('/index.html');
  }
});

test('blob downloads land in the download folder, twice without overwriting', async () => {
  const download = (text) =>
    host.eval(`
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([${JSON.stringify(text)}], { type: 'application/pdf' }));
    a.download = 'Velmora recap.pdf';
    document.body.append(a);
    a.click();
    a.remove();
    return true;`);
  await download('first');
  await waitFor(
    async () => (await readFile(join(user.downloads, 'Velmora recap.pdf'), 'utf8').catch(() => '')) === 'first',
    'the first download',
  );
  await download('second');
  await waitFor(
    async () => (await readFile(join(user.downloads, 'Velmora recap (1).pdf'), 'utf8').catch(() => '')) === 'second',
    'the second download',
  );
  assert.equal(await readFile(join(user.downloads, 'Velmora recap.pdf'), 'utf8'), 'first');
  assert.deepEqual((await readdir(user.downloads)).sort(), ['Velmora recap (1).pdf', 'Velmora recap.pdf']);
});
