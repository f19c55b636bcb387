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
import { scratchOutput } from './scratch-writer.js';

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
  // `scratch`: where a large output goes instead of memory (the page's
  // scratch file, scratch-files.js); `inScratch` tells the page it went there.
  async seal({ file, password, options, scratch, scratchMinBytes }, progress) {
    const output = scratchOutput(scratch, scratchMinBytes);
    const sealed = await sealFileJob(file, password, options, progress, output);
    return { result: { ...sealed, inScratch: output?.wrote === true } };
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
  async open({ vault, password, fromFile, scratch, scratchMinBytes }, progress) {
    const output = scratchOutput(scratch, scratchMinBytes);
    const ciphertext = fromFile ? readDoc.ciphertext : undefined;
    const opened = await openVaultJob(vault, password, ciphertext, progress, output);
    return { result: { ...opened, inScratch: output?.wrote === true }, transfer: [opened.head.buffer] };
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
