// The worker that does a workflow's bulk work (reading, sealing, encoding,
// decoding, decrypting) off the page's thread. Bundled on its own and started
// from the page's embedded copy (vault-worker-client.js). It keeps the last
// .vault it read, so the page never holds that file's ciphertext.
import { Base64Text } from '../../engine/base64-text.js';
import {
  ciphertextBlob,
  errorToMessage,
  openVaultJob,
  readVaultFileJob,
  sealFileJob,
  withCiphertext,
} from '../../engine/vault-jobs.js';

const PROGRESS_EVERY_MS = 50;
let readDoc = null;
let readFile = null;

function progressReporter() {
  let last = 0;
  return (stage, done, total) => {
    const now = performance.now();
    if (done < total && done > 0 && now - last < PROGRESS_EVERY_MS) return;
    last = now;
    globalThis.postMessage({ progress: { stage, done, total } });
  };
}

const operations = {
  async seal({ file, password, options }, progress) {
    return { result: await sealFileJob(file, password, options, progress) };
  },
  async read({ file }, progress) {
    readFile = file;
    readDoc = await readVaultFileJob(file, progress);
    if (readDoc === null || typeof readDoc !== 'object' || !(readDoc.ciphertext instanceof Base64Text)) {
      return { result: { doc: readDoc, ciphertextInFile: false } };
    }
    return { result: { doc: withCiphertext(readDoc, null), ciphertextInFile: true } };
  },
  async ciphertext(_, progress) {
    return { result: await ciphertextBlob(readDoc.ciphertext, progress, readFile) };
  },
  async open({ vault, password, fromFile }, progress) {
    const opened = await openVaultJob(vault, password, fromFile ? readDoc.ciphertext : undefined, progress);
    return { result: opened, transfer: [opened.head.buffer] };
  },
};

globalThis.onmessage = async ({ data }) => {
  try {
    const { result, transfer = [] } = await operations[data.op](data, progressReporter());
    globalThis.postMessage({ result }, transfer);
  } catch (error) {
    globalThis.postMessage({ error: errorToMessage(error) });
  }
};
