// Runs a workflow's bulk work in a Worker made from the worker's bundle that
// the page carries as an inert text block (one document, no second file to
// load: a Blob URL works under the host's private origin and on a plain
// page). One worker per job: cancelling ends it at once, with whatever it
// held. Where no worker can be made (the page run from its modules), the same
// work runs on the page.
import {
  ciphertextBlob,
  errorFromMessage,
  openVaultJob,
  readVaultFileJob,
  sealFileJob,
  withCiphertext,
} from '../../engine/vault-jobs.js';
import { Base64Text } from '../../engine/base64-text.js';
import { JobCancelled } from '../../engine/vault-jobs.js';
import { markScratch, nextScratchPlace, removeScratch, SCRATCH_MIN_BYTES } from './scratch-files.js';

export const WORKER_SOURCE_ID = 'vaultWorkerSource';

export { JobCancelled };

let workerUrl;
function makeWorker(page) {
  const source = page.getElementById(WORKER_SOURCE_ID)?.textContent;
  if (!source || typeof Worker !== 'function') return null;
  workerUrl ??= URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    return new Worker(workerUrl);
  } catch {
    return null;
  }
}

// The page-side stand-in with the worker's operations.
function inPageJob(onProgress) {
  let readDoc = null;
  let readFile = null;
  let cancelled = false;
  const check = (value) => {
    if (cancelled) throw cancelled;
    return value;
  };
  const operations = {
    seal: ({ file, password, options }) => sealFileJob(file, password, options, onProgress),
    async read({ file }) {
      readFile = file;
      readDoc = await readVaultFileJob(file, onProgress);
      if (readDoc === null || typeof readDoc !== 'object' || !(readDoc.ciphertext instanceof Base64Text)) {
        return { doc: readDoc, ciphertextInFile: false };
      }
      return { doc: withCiphertext(readDoc, null), ciphertextInFile: true };
    },
    ciphertext: () => ciphertextBlob(readDoc.ciphertext, onProgress, readFile),
    open: ({ vault, password, fromFile }) =>
      openVaultJob(vault, password, fromFile ? readDoc.ciphertext : undefined, onProgress),
  };
  return {
    call: async (op, payload = {}) => check(await operations[op](payload)),
    cancel(error) {
      cancelled = error;
    },
    end() {},
  };
}

function workerJob(worker, onProgress) {
  let pending = null;
  let cancelled = null;
  worker.onmessage = ({ data }) => {
    if (data.progress) {
      onProgress(data.progress.stage, data.progress.done, data.progress.total);
      return;
    }
    const settle = pending;
    pending = null;
    if (data.error) settle?.reject(errorFromMessage(data.error));
    else settle?.resolve(data.result);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const settle = pending;
    pending = null;
    settle?.reject(new Error(event.message || 'worker failed'));
  };
  return {
    call(op, payload = {}) {
      return new Promise((resolve, reject) => {
        if (cancelled) throw cancelled;
        pending = { resolve, reject };
        worker.postMessage({ op, ...payload });
      });
    },
    cancel(error) {
      cancelled = error;
      worker.terminate();
      pending?.reject(error);
      pending = null;
    },
    end() {
      worker.terminate();
    },
  };
}

// The operations whose output may go to a scratch file, and that output.
const SCRATCH_OUTPUTS = { seal: (result) => result.vault, open: (result) => result.blob };

// A worker's job whose large outputs go to scratch files (scratch-files.js):
// each output call gets a place of its own; the files of a job that did not
// end well (cancelled, failed) are removed as it ends.
function withScratchOutputs(job) {
  const places = [];
  return {
    async call(op, payload = {}) {
      const output = SCRATCH_OUTPUTS[op];
      const place = output ? await nextScratchPlace() : null;
      if (!place) return job.call(op, payload);
      places.push(place);
      const result = await job.call(op, { ...payload, scratch: place, scratchMinBytes: SCRATCH_MIN_BYTES });
      if (result?.inScratch) markScratch(output(result), place);
      return result;
    },
    cancel: job.cancel,
    end(succeeded) {
      job.end();
      if (!succeeded) for (const place of places) removeScratch(place);
    },
  };
}

// The plain browser's runtime of the job interface (vault-job-frame.js; the
// desktop host's is ui/host/native-job.js). `call(op, payload)` runs one
// operation (seal, read, ciphertext, open) and resolves with its result; `cancel(message)` ends the job, the
// pending call rejecting with a JobCancelled; `end(succeeded)` frees the
// worker, and of a job that did not succeed, its scratch files.
// `onProgress(stage, done, total)` hears real bytes done of each stage.
export function startVaultJob(onProgress = () => {}, page = document) {
  const worker = makeWorker(page);
  const job = worker ? withScratchOutputs(workerJob(worker, onProgress)) : inPageJob(onProgress);
  return {
    call: job.call,
    cancel: (message) => job.cancel(new JobCancelled(message)),
    end: job.end,
    inWorker: worker !== null,
  };
}
