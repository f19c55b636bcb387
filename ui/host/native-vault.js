// The host's own sealer and opener, for the desktop app: the host reads the
// file the user named, seals or opens it straight into a path the user chose
// in the save dialog, and the page never holds the bytes. In a plain browser
// there is no host and the page's engine does the work.
//
// The page names a file by the token the host announced for it
// (`velmora:named-files`: files chosen in a file input, dropped, or given on
// the command line). A File the page made from a dropped or given file
// carries the announced name, size and lastModified, which find its token. A
// File of a file input does not: WebKitGTK dates it at the moment of the
// choice, not the file's modification time. The host announces the chosen
// files just before the input's change event, so the File is tied to its
// token right then (a capturing change listener on the window). A job reports progress with
// `velmora:vault-job` { job, stage, done, total } events and fails with a
// stable code (NativeVaultError.code: wrong-password, expired, exhausted,
// not-a-vault, cancelled, no-space, forbidden-path, unknown-file, ...) for
// the caller to word in the user's language.
//
// This module imports only protocol.js, so the two run as they are in any page.
import { ERROR_CODES, EVENTS, OPERATIONS } from './protocol.js';

export const NAMED_FILES_EVENT = EVENTS.namedFiles;
// Chosen Files whose tokens are remembered: far more than any input holds.
const MAX_CHOSEN = 256;
export const VAULT_JOB_EVENT = EVENTS.vaultJob;
export const LENT_FILE_EVENT = EVENTS.lentFile;
// How long a lent file's event may come after the host's answer.
const LENT_FILE_WAIT_MS = 5000;

export class NativeVaultError extends Error {
  constructor(code) {
    super(code);
    this.name = 'NativeVaultError';
    this.code = code;
  }
}

// The bridge's failures carry their code (protocol.js); one that carries none
// (an unreachable host) becomes "io".
function asVaultError(error) {
  return new NativeVaultError(ERROR_CODES.includes(error?.code) ? error.code : 'io');
}

// The client over one page's window (`scope`): its bridge and its events.
export function createNativeVault(scope = globalThis) {
  const announced = []; // { origin, token, name, size, lastModified }, newest last
  // File of a file input -> token, held strongly: WebKit drops the script
  // object of a File nothing refers to at a garbage collection and makes a new
  // one on the next `input.files[0]`, so a WeakMap lost its token (measured).
  // Holding the File keeps it the same object; the oldest choices go first.
  const chosen = new Map();
  // File input -> what its last change bound ({ name, size, token }): choosing
  // the same file again fires no change event, yet WebKit puts new File
  // objects in the input (measured); the path, and so the token, is the same.
  const boundByInput = new WeakMap();
  const watchers = new Map(); // job -> Set of progress callbacks
  let jobCount = 0;

  const bridge = () => {
    const core = scope.__VELMORA__?.core;
    return core && typeof core.invoke === 'function' ? core : null;
  };

  const remember = (detail) => {
    for (const file of detail?.files ?? []) {
      if (typeof file?.token !== 'string') continue;
      const { token, name, size, lastModified } = file;
      announced.push({ origin: detail.origin, token, name, size, lastModified });
    }
  };
  // Each File of a file input that just changed, tied to the newest
  // announcement of its name and size: the one made for this very choice (a
  // dropped or given file reaches the page through a file input too).
  const bindChosen = (input) => {
    if (input?.type !== 'file') return;
    const bound = [];
    for (const file of input.files ?? []) {
      const match = announced.findLast(
        (known) => known.origin !== 'saved' && known.name === file.name && known.size === file.size,
      );
      if (!match) continue;
      holdChosen(file, match.token);
      bound.push({ name: file.name, size: file.size, token: match.token });
    }
    boundByInput.set(input, bound);
  };
  const holdChosen = (file, token) => {
    chosen.delete(file);
    chosen.set(file, token);
    if (chosen.size > MAX_CHOSEN) chosen.delete(chosen.keys().next().value);
  };
  // A File of a file input whose last change bound a file of its name and size.
  const reChosen = (file) => {
    for (const input of scope.document?.querySelectorAll?.('input[type=file]') ?? []) {
      if (![...(input.files ?? [])].includes(file)) continue;
      const bound = boundByInput.get(input)?.find((b) => b.name === file.name && b.size === file.size);
      if (bound) holdChosen(file, bound.token);
      return bound?.token ?? null;
    }
    return null;
  };
  const report = (detail) => {
    const callbacks = watchers.get(detail?.job);
    if (!callbacks) return;
    const progress = { job: detail.job, stage: detail.stage, done: detail.done, total: detail.total };
    for (const callback of [...callbacks]) callback(progress);
  };
  scope.addEventListener?.(NAMED_FILES_EVENT, (event) => remember(event.detail));
  scope.addEventListener?.(VAULT_JOB_EVENT, (event) => report(event.detail));
  scope.addEventListener?.('change', (event) => bindChosen(event.target), true);

  const call = async (command, args, options) => {
    const host = bridge();
    if (!host) throw new NativeVaultError('no-host');
    try {
      return await host.invoke(command, args, options);
    } catch (error) {
      throw asVaultError(error);
    }
  };
  // A call about a job the host may have ended meanwhile: false when it
  // holds no such job (any more).
  const callOnJob = async (command, job) => {
    try {
      await call(command, { job });
      return true;
    } catch (error) {
      if (error.code === 'unknown-job') return false;
      throw error;
    }
  };

  function onVaultJobProgress(job, callback) {
    if (!watchers.has(job)) watchers.set(job, new Set());
    watchers.get(job).add(callback);
    return () => {
      const callbacks = watchers.get(job);
      callbacks?.delete(callback);
      if (callbacks?.size === 0) watchers.delete(job);
    };
  }

  // Runs one job, with `onProgress` (if any) hearing its reports until it ends.
  async function runJob(command, args, onProgress) {
    const stop = onProgress ? onVaultJobProgress(args.job, onProgress) : () => {};
    try {
      return await call(command, args);
    } finally {
      stop();
    }
  }

  return {
    hostVaultAvailable: () => bridge() !== null,

    // The token of a File the host announced, or null: a chosen File by
    // the choice it came from, any other by name, size and modification
    // time (the newest announcement wins).
    tokenForFile(file) {
      if (!file) return null;
      if (chosen.has(file)) return chosen.get(file);
      const again = reChosen(file);
      if (again) return again;
      const match = announced.findLast(
        (known) =>
          known.origin !== 'chooser' &&
          known.name === file.name &&
          known.size === file.size &&
          known.lastModified === file.lastModified,
      );
      return match?.token ?? null;
    },

    newJobId() {
      jobCount += 1;
      return scope.crypto?.randomUUID?.() ?? `job-${Date.now()}-${jobCount}`;
    },

    // The save dialog; its answer is a path the host will let this window
    // write, or null when the user cancels.
    chooseTarget: (proposedName) => call(OPERATIONS.saveDialog, { options: { defaultPath: String(proposedName) } }),

    // Seals the named file into `target`. Resolves { members, size,
    // ciphertext, token? }: the document's members but the ciphertext (in its
    // order), the .vault's size in bytes, where the ciphertext's text lies in
    // it ({ offset, length, at }: see vaultParts), and with `keep` a token to
    // read the written .vault back (readNamedFile).
    sealNamedFile({
      job,
      token,
      target,
      password,
      keyLength = 256,
      fileName,
      mimeType = '',
      expiresAt = null,
      maxOpens = 0,
      keep = false,
      onProgress,
    }) {
      const args = { job, token, target, password, keyLength, fileName, mimeType, expiresAt, maxOpens, keep };
      return runJob(OPERATIONS.vaultSeal, args, onProgress);
    },

    // Opens the named .vault. `governingRecord`: the store's record of this
    // vault, whose rules count instead of the file's. Resolves { members,
    // size } (size: bytes recovered) once the tag has verified; the recovered
    // file then waits in the host's private staging folder for
    // commitOpenedVault (it is placed at `target`, given here or there) or
    // discardOpenedVault under the same job id. A commit that fails leaves
    // it waiting for another. The host drops it if the page goes first.
    // `passwordForms`: other forms of the password the host tries when the
    // one typed fails the tag check.
    openNamedVault({
      job,
      token,
      target,
      password,
      passwordForms,
      now = Date.now(),
      governingRecord,
      keep = false,
      onProgress,
    }) {
      const args = { job, token, password, now };
      if (target) args.target = target;
      if (passwordForms?.length) args.passwordForms = passwordForms;
      if (governingRecord) args.governingRecord = governingRecord;
      if (keep) args.keep = true;
      return runJob(OPERATIONS.vaultOpen, args, onProgress);
    },

    // Places a verified open's file at `target` (a path the save dialog gave;
    // the open's own when omitted). Resolves { token? }: with the open's
    // `keep`, a token to read the file's first bytes (readNamedFile).
    commitOpenedVault: (job, target) => call(OPERATIONS.vaultCommit, target ? { job, target } : { job }),

    // Drops a verified open's file; nothing of it stays on disk. False when
    // the host holds no such file (any more).
    discardOpenedVault: (job) => callOnJob(OPERATIONS.vaultDiscard, job),

    // A named file's bytes: the whole file, its first `limit` bytes, or
    // exactly `length` bytes from `offset` (failing "out-of-range" when the
    // file no longer holds them). As a Uint8Array, or with `as: 'blob'` as a
    // Blob that never becomes a script buffer on this thread.
    async readNamedFile(token, { limit, offset, length, as } = {}) {
      const args = { token };
      if (limit !== undefined) args.limit = limit;
      if (offset !== undefined || length !== undefined) Object.assign(args, { offset, length });
      const bytes = await call(OPERATIONS.readFile, args, as === 'blob' ? { as } : undefined);
      if (as === 'blob') return bytes instanceof Blob ? bytes : new Blob([bytes]);
      return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    },

    // The named file as a disk-backed File (files.lend), or null when none
    // came. The host arms its answer to the page's next chooser request with
    // the file and sends `velmora:lent-file`; `take()`, run while the page
    // handles that event (the host's script counts as the user's gesture),
    // clicks the input the answer goes to and resolves its Files.
    async lendNamedFile(token, take) {
      let lent;
      const arrived = new Promise((resolve) => {
        lent = (event) => {
          if (event.detail?.token === token) resolve(take());
        };
      });
      scope.addEventListener?.(LENT_FILE_EVENT, lent);
      try {
        await call(OPERATIONS.lendFile, { token });
        // The event and the answer travel apart: either may come first.
        let timer;
        const late = new Promise((resolve) => {
          timer = setTimeout(() => resolve(null), LENT_FILE_WAIT_MS);
        });
        const files = await Promise.race([arrived, late]).finally(() => clearTimeout(timer));
        return files?.[0] ?? null;
      } finally {
        scope.removeEventListener?.(LENT_FILE_EVENT, lent);
      }
    },

    // What a named .vault says besides its ciphertext: { members, ciphertext? },
    // the members in the document's order and, where the ciphertext is plain
    // Base64 text, { offset, length, at }: its text's bytes in the file and
    // how many members come before it.
    vaultParts: (token) => call(OPERATIONS.vaultMembers, { token }),

    // The members of a named .vault without its ciphertext.
    async vaultMembers(token) {
      return (await call(OPERATIONS.vaultMembers, { token })).members;
    },

    // Asks a running job to stop; it then fails with the code "cancelled".
    // False when no such job runs (any more).
    cancelVaultJob: (job) => callOnJob(OPERATIONS.vaultCancel, job),

    onVaultJobProgress,
  };
}

// The page's own client, listening from the moment this module loads so no
// announcement is missed; in a context without a window (tests) there is none.
const pageClient = typeof globalThis.addEventListener === 'function' ? createNativeVault(globalThis) : null;
const client = () => pageClient ?? createNativeVault({});

export const hostVaultAvailable = () => client().hostVaultAvailable();
export const tokenForFile = (file) => client().tokenForFile(file);
export const newJobId = () => client().newJobId();
export const chooseTarget = (proposedName) => client().chooseTarget(proposedName);
export const sealNamedFile = (request) => client().sealNamedFile(request);
export const openNamedVault = (request) => client().openNamedVault(request);
export const commitOpenedVault = (job, target) => client().commitOpenedVault(job, target);
export const discardOpenedVault = (job) => client().discardOpenedVault(job);
export const vaultParts = (token) => client().vaultParts(token);
export const vaultMembers = (token) => client().vaultMembers(token);
export const readNamedFile = (token, part) => client().readNamedFile(token, part);
export const lendNamedFile = (token, take) => client().lendNamedFile(token, take);
export const cancelVaultJob = (job) => client().cancelVaultJob(job);
export const onVaultJobProgress = (job, callback) => client().onVaultJobProgress(job, callback);
