// The workflows' worker inside the desktop host: made from the page's own
// embedded copy through a Blob URL under the private origin velmora://app/,
// it seals and opens, and a Create through the page ends with the vault.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { referenceOpen } from '../../engine/fixtures/reference-vault.js';

let user;
let host;
before(async () => {
  user = await makeUser();
  host = await startAppHost(user, { english: true });
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click } = pageSteps(() => host);

test('the worker starts from the embedded copy under the private origin, seals and opens', async () => {
  const result = await host.eval(`
    const source = document.getElementById('vaultWorkerSource').textContent;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    const stages = new Set();
    const call = (message) => new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => {
        if (data.progress) { stages.add(data.progress.stage); return; }
        if (data.error) reject(new Error(JSON.stringify(data.error))); else resolve(data.result);
      };
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage(message);
    });
    const bytes = new Uint8Array(100000).map((_, i) => (i * 7) & 0xff);
    const sealed = await call({ op: 'seal', file: new File([bytes], 'w.bin'), password: 'worker-pass', options: { keyLength: 192 } });
    const text = await sealed.vault.text();
    const read = await call({ op: 'read', file: new File([text], 'w.bin.vault') });
    const opened = await call({ op: 'open', vault: read.doc, password: 'worker-pass', fromFile: read.ciphertextInFile });
    const recovered = new Uint8Array(await opened.blob.arrayBuffer());
    worker.terminate();
    return {
      origin: location.origin,
      text,
      inFile: read.ciphertextInFile,
      same: recovered.length === bytes.length && recovered.every((b, i) => b === bytes[i]),
      head: opened.head.length === 4096 && opened.head.every((b, i) => b === bytes[i]),
      stages: [...stages].sort(),
    };
  `);
  assert.equal(result.origin, 'velmora://app');
  assert.equal(result.inFile, true);
  assert.equal(result.same, true);
  assert.equal(result.head, true, 'the first bytes travel beside the Blob');
  assert.deepEqual(result.stages, ['decoding', 'encoding', 'opening', 'reading', 'sealing']);
  const doc = JSON.parse(result.text);
  assert.equal(doc.keyLength, 192);
  assert.equal(referenceOpen(doc, 'worker-pass').length, 100000);
});

test('a Create through the page ends with the vault ready and kept in the store', async () => {
  await host.eval(`
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(300000)], 'host.bin'));
    const input = document.getElementById('fileInput');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    for (const id of ['password', 'confirmPassword']) {
      const field = document.getElementById(id);
      field.value = 'host-secret';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }
  `);
  await click('#createVaultBtn');
  await inPage(
    "document.getElementById('createStatus').textContent.startsWith('Vault created successfully')",
    'the vault created',
  );
  assert.equal(await host.eval("return document.getElementById('downloadVaultBtn').disabled"), false);
  assert.equal(
    await host.eval("return document.getElementById('cancelCreateBtn').classList.contains('is-hidden')"),
    true,
  );
});
