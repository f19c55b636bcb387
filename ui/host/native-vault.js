// The host's own sealer and opener, for the desktop app: the host reads the
// file the user named, seals or opens it straight into a path the user chose
// in the save dialog, and the page never holds the bytes. In a plain browser
// there is no host and the page's engine does the work.
//
// The page names a file by the token the host gave it, and each File reaches
// the page together with its token, in one step:
// - dropped and given files: the host announces them (`velmora:named-files`)
//   and answers the page's hidden input with exactly those files, in that
//   order; host-files.js hands each File over with its token (handOver).
// - chosen files: the host announces the choice just before the input's
//   change event, in the order of the input's files.
// - lent files: the page asks for the File of a token it has (lendNamedFile).
// Whichever way, a capturing change listener on the window records, for the
// input that changed, the token of each of its files by position, so the
// token is found through the input that holds the File (WebKit makes a new
// script object for a File nothing refers to after a collection, so the
// File object alone cannot carry it). A job reports progress with
// `velmora:vault-job` { job, stage, done, total } events and fails with a
// stable code (NativeVaultError.code: wrong-password, expired, exhausted,
// not-a-vault, cancelled, no-space, forbidden-path, unknown-file, ...) for
// the caller to word in the user's language.
//
// This module imports only protocol.js, so the two run as they are in any page.
import { ERROR_CODES, EVENTS, HOST_FILES_INPUT_ID, OPERATIONS } from './protocol.js';

export const NAMED_FILES_EVENT = EVENTS.namedFiles;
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
  // File the host handed over (dropped, given) -> its token, while the page
  // routes it into a view's input; nothing holds the File for it.
  const handed = new WeakMap();
  // The files of the newest choice the host announced ({ token, name, size }),
  // until the change of the input they were chosen in.
  let choice = null;
  // File input -> the token of each of its files (or null), from its last change.
  const tokensByInput = new WeakMap();
  const watchers = new Map(); // job -> Set of progress callbacks
  let jobCount = 0;

  const bridge = () => {
    const core = scope.__VELMORA__?.core;
    return core && typeof core.invoke === 'function' ? core : null;
  };

  // The announced files in order; each File must be the one announced at its
  // place (same name and size), else the pairing is off and none is paired.
  const paired = (files, announced) => {
    const list = [...(files ?? [])];
    const known = (announced ?? []).filter((entry) => typeof entry?.token === 'string');
    const agree =
      list.length === known.length &&
      list.every((file, i) => file?.name === known[i].name && file?.size === known[i].size);
    return agree ? list.map((file, i) => [file, known[i].token]) : [];
  };
  const remember = (detail) => {
    if (detail?.origin === 'chooser') choice = detail.files ?? [];
  };
  // The tokens of a view's file input that just changed: handed Files by
  // their own, a chosen set by the choice announced for it.
  const bindInput = (input) => {
    if (input?.type !== 'file' || input.id === HOST_FILES_INPUT_ID) return;
    const files = [...(input.files ?? [])];
    let tokens = files.map((file) => handed.get(file) ?? null);
    if (choice && tokens.every((token) => token === null)) {
      const pairs = paired(files, choice);
      if (pairs.length > 0) tokens = pairs.map(([, token]) => token);
    }
    choice = null;
    tokensByInput.set(input, tokens);
  };
  const report = (detail) => {
    const callbacks = watchers.get(detail?.job);
    if (!callbacks) return;
    const progress = { job: detail.job, stage: detail.stage, done: detail.done, total: detail.total };
    for (const callback of [...callbacks]) callback(progress);
  };
  scope.addEventListener?.(NAMED_FILES_EVENT, (event) => remember(event.detail));
  scope.addEventListener?.(VAULT_JOB_EVENT, (event) => report(event.detail));
  scope.addEventListener?.('change', (event) => bindInput(event.target), true);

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

    // Takes the Files the host answered the hidden input with for the
    // announcement `announced` (its files, in order), each with its token;
    // returns the Files. Route them into a view's input before any await.
    handOver(files, announced) {
      for (const [file, token] of paired(files, announced)) handed.set(file, token);
      return [...(files ?? [])];
    },

    // The token of a File the host named, or null: by the input that holds
    // it, or as a File just handed over.
    tokenForFile(file) {
      if (!file) return null;
      for (const input of scope.document?.querySelectorAll?.('input[type=file]') ?? []) {
        const at = [...(input.files ?? [])].indexOf(file);
        const token = at === -1 ? undefined : tokensByInput.get(input)?.[at];
        if (token) return token;
      }
      return handed.get(file) ?? null;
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
export const handOver = (files, announced) => client().handOver(files, announced);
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
