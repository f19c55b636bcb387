// Where a plain browser stops taking a large job, measured once by hand (not
// in CI): in a worker of the page, as the engine's jobs run, for Debian's
// Chromium (playwright-core) and Firefox ESR (Marionette). Each probe runs
// in a worker of its own, ended after it, so one probe's memory is gone
// before the next. Prints one line a probe: what was asked, the size, and
// "ok" or the error's name and text.
//
//   node bench/browser-limits/probe.mjs [chromium|firefox ...] [--quick]
//
// Needs several GiB of free memory (a probe of N bytes holds up to ~3 N).
// --quick runs only the Web Crypto probes around 2 GiB.
import { launchBrowser, startServer } from '../../tests/support/browser.mjs';
import { launchFirefox } from '../../tests/support/firefox.mjs';

const MiB = 1024 * 1024;
const GiB = 1024 * MiB;
const TAG = 16;

// Runs in the worker: one probe, its outcome as text.
const probe = async ({ kind, size }) => {
  const outcome = (error) => `${error?.name ?? 'Error'}: ${error?.message ?? error}`;
  const blobOf = (bytes) => {
    const part = new Uint8Array(Math.min(bytes, 1 << 20));
    const parts = [];
    for (let left = bytes; left > 0; left -= part.length)
      parts.push(left >= part.length ? part : part.subarray(0, left));
    return new Blob(parts);
  };
  const key = () =>
    crypto.subtle.importKey('raw', new Uint8Array(32), { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
  const iv = new Uint8Array(12);
  try {
    if (kind === 'ArrayBuffer') {
      const buffer = new ArrayBuffer(size);
      return buffer.byteLength === size ? 'ok' : `length ${buffer.byteLength}`;
    }
    if (kind === 'Blob.arrayBuffer') {
      const buffer = await blobOf(size).arrayBuffer();
      return buffer.byteLength === size ? 'ok' : `length ${buffer.byteLength}`;
    }
    if (kind === 'Blob.stream byob') {
      const reader = blobOf(size).stream().getReader({ mode: 'byob' });
      let buffer = new ArrayBuffer(size);
      let at = 0;
      while (at < size) {
        const { value, done } = await reader.read(new Uint8Array(buffer, at, Math.min(8 * 1024 * 1024, size - at)));
        if (done) break;
        buffer = value.buffer;
        at += value.length;
      }
      return at === size ? 'ok' : `read ${at}`;
    }
    if (kind === 'new Blob([bytes])') {
      const blob = new Blob([new Uint8Array(size)]);
      return blob.size === size ? 'ok' : `size ${blob.size}`;
    }
    if (kind === 'scratch write' || kind === 'scratch write+read') {
      // The scratch file's path (ui/workflow/scratch-writer.js): a file of the
      // origin private file system written through a synchronous access handle.
      const root = await navigator.storage.getDirectory();
      const handle = await root.getFileHandle('probe.bin', { create: true });
      const access = await handle.createSyncAccessHandle();
      const piece = new Uint8Array(8 << 20);
      let at = 0;
      try {
        access.truncate(0);
        while (at < size) {
          const part = piece.subarray(0, Math.min(piece.length, size - at));
          let written;
          try {
            written = access.write(part, { at });
          } catch (error) {
            return `${outcome(error)} at ${at}`;
          }
          if (written !== part.length) return `short write at ${at}`;
          at += written;
        }
      } finally {
        access.close();
      }
      try {
        const file = await handle.getFile();
        if (file.size !== size) return `file of ${file.size}`;
        if (kind === 'scratch write+read') {
          const reader = file.stream().getReader();
          let read = 0;
          for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            read += value.length;
          }
          if (read !== size) return `read ${read}`;
        }
        return 'ok';
      } catch (error) {
        return `written; then ${outcome(error)}`;
      } finally {
        await root.removeEntry('probe.bin').catch(() => {});
      }
    }
    if (kind === 'decrypt runs') {
      // A ciphertext of this size with a tag that does not verify: a call
      // that ran fails as OperationError; one refused for its size otherwise.
      try {
        await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, await key(), new Uint8Array(size));
        return 'ok (verified?)';
      } catch (error) {
        return error.name === 'OperationError' ? 'ok: ran' : outcome(error);
      }
    }
    if (kind === 'encrypt check' || kind === 'decrypt check') {
      // The size check alone: an empty nonce fails the call right after it.
      // Firefox checks before it touches the bytes (the buffer stays unmapped
      // zero pages); Chromium copies the data first, so its check costs a copy.
      const method = kind === 'encrypt check' ? 'encrypt' : 'decrypt';
      try {
        await crypto.subtle[method]({ name: 'AES-GCM', iv: new Uint8Array(0) }, await key(), new Uint8Array(size));
        return 'ok: it ran';
      } catch (error) {
        return error instanceof RangeError || /larger than|exceeds/.test(error.message)
          ? outcome(error)
          : `ok: past the size check (${outcome(error)})`;
      }
    }
    if (kind === 'encrypt') {
      const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, await key(), new Uint8Array(size));
      return sealed.byteLength === size + 16 ? 'ok' : `length ${sealed.byteLength}`;
    }
    if (kind === 'encrypt+decrypt') {
      const k = await key();
      const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, k, new Uint8Array(size));
      let opened;
      try {
        opened = await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, k, sealed);
      } catch (error) {
        return `encrypt ok; decrypt ${outcome(error)}`;
      }
      return opened.byteLength === size ? 'ok' : `length ${opened.byteLength}`;
    }
    if (kind === 'decrypt') {
      // A ciphertext of this size whose tag does not verify: how the refusal reads.
      await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, await key(), new Uint8Array(size));
      return 'ok (?)';
    }
    return 'unknown probe';
  } catch (error) {
    return outcome(error);
  }
};

// Runs in the page: `probe` in a fresh worker, which is ended after.
const inWorker = (source, request) =>
  new Promise((resolve) => {
    const code = `const probe = ${source};\nonmessage = async ({ data }) => postMessage(await probe(data));`;
    const worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const started = performance.now();
    worker.onmessage = ({ data }) => {
      worker.terminate();
      resolve(`${data} (${Math.round(performance.now() - started)} ms)`);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(`worker error: ${event.message}`);
    };
    worker.postMessage(request);
  });

const label = (size) => {
  const mib = size / MiB;
  const whole = Math.floor(mib);
  const rest = size - whole * MiB;
  return `${whole} MiB${rest ? ` ${rest >= 0 ? '+' : ''}${rest} B` : ''} (${size})`;
};

function probes(quick) {
  const crypto = [
    ['encrypt+decrypt', 1024 * MiB],
    ['encrypt+decrypt', 1536 * MiB],
    ['encrypt+decrypt', 2046 * MiB],
    ['encrypt+decrypt', 2047 * MiB - TAG - 1],
    ['encrypt+decrypt', 2047 * MiB],
    ['encrypt', 2 * GiB - TAG - 1],
    ['encrypt', 2 * GiB - 1],
    ['encrypt', 2 * GiB],
    ['decrypt', 2047 * MiB],
    ['decrypt', 2 * GiB - 1],
    ['decrypt', 2 * GiB],
  ];
  if (quick) return crypto;
  return [
    ['ArrayBuffer', 2 * GiB],
    ['ArrayBuffer', 4 * GiB],
    ['ArrayBuffer', 8 * GiB],
    ['ArrayBuffer', 16 * GiB],
    ['Blob.arrayBuffer', 2047 * MiB],
    ['Blob.arrayBuffer', 2 * GiB + 1],
    ['Blob.arrayBuffer', 2730 * MiB],
    ['Blob.stream byob', 2 * GiB + 1],
    ['Blob.stream byob', 2730 * MiB],
    ['new Blob([bytes])', 2 * GiB + 1],
    ...crypto,
  ];
}

// The largest size in [low, high] at which `kind` still works, by bisection
// down to `step` bytes (low is taken to work, high to fail).
async function largest(run, kind, low, high, step) {
  while (high - low > step) {
    const middle = low + Math.max(1, Math.floor((high - low) / 2 / step)) * step;
    const result = await run(kind, middle);
    console.log(`  ${kind} ${label(middle)}: ${result}`);
    if (result.startsWith('ok')) low = middle;
    else high = middle;
  }
  return low;
}

// `evaluate(fn, args)` runs in a fresh page of the browser for each probe,
// so a page the browser ends (out of memory) is told as such.
async function measure(name, evaluate) {
  const source = probe.toString();
  const run = (kind, size) =>
    evaluate(inWorker, [source, { kind, size }]).catch((error) => `page lost: ${error.message.split('\n')[0]}`);
  console.log(`${name}: ${await evaluate(() => navigator.userAgent)}`);
  const quick = process.argv.includes('--quick');
  if (!process.argv.some((a) => a.startsWith('--bisect='))) {
    for (const [kind, size] of probes(quick)) console.log(`  ${kind} ${label(size)}: ${await run(kind, size)}`);
  }
  // --bisect=KIND:LOW:HIGH:STEP (bytes) finds the largest size KIND takes.
  for (const option of process.argv.filter((a) => a.startsWith('--bisect='))) {
    const [kind, low, high, step] = option.slice('--bisect='.length).split(':');
    const last = await largest(run, kind, Number(low), Number(high), Number(step));
    console.log(`  largest ${kind} found: ${label(last)}`);
  }
}

const wanted = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const browsers = wanted.length ? wanted : ['chromium', 'firefox'];
const server = await startServer();
try {
  for (const name of browsers) {
    if (name === 'chromium') {
      const browser = await launchBrowser();
      try {
        await measure('chromium', async (fn, args = []) => {
          const page = await browser.newPage();
          try {
            await page.goto(`${server.url}/probe.html`);
            return await page.evaluate(
              ([f, a]) => new Function(`return (${f})(...arguments)`)(...a),
              [fn.toString(), args],
            );
          } finally {
            await page.close().catch(() => {});
          }
        });
      } finally {
        await browser.close();
      }
    } else if (name === 'firefox') {
      // --firefox-limit-kib=N: the temporary storage's whole limit (the
      // origin's group gets a fifth of it), as a machine with less free disk has.
      const limit = process.argv.find((a) => a.startsWith('--firefox-limit-kib='))?.split('=')[1];
      const prefs = limit ? { 'dom.quotaManager.temporaryStorage.fixedLimit': Number(limit) } : {};
      const page = await launchFirefox({ prefs });
      try {
        await measure('firefox', async (fn, args = []) => {
          await page.goto(`${server.url}/probe.html`);
          return page.evaluate(fn, args, { timeout: 600_000 });
        });
      } finally {
        await page.close();
      }
    }
  }
} finally {
  await server.close();
}
