// The host's native seal and open as the workflows run them: the desktop
// host's runtime of the job interface (see ui/workflow/vault-job-frame.js;
// the plain browser's is startVaultJob), and the host's failure codes worded
// in the user's language.
import { t } from '../i18n/i18n.js';
import * as nativeVault from './native-vault.js';
import { JobCancelled } from '../../engine/vault-jobs.js';
import { otherPasswordForms } from '../../engine/password-forms.js';

// The host's failure codes and the words the page already has for them.
const MESSAGE_KEYS = {
  'wrong-password': 'open.errorWrongPassword',
  damaged: 'open.errorWrongPassword',
  truncated: 'error.invalid',
  'not-a-vault': 'error.invalid',
  'not-json': 'error.invalid',
  expired: 'error.expired',
  exhausted: 'error.maxOpens',
  cancelled: 'workflow.cancelled',
  'no-space': 'error.noSpace',
  'no-private-file': 'error.noPrivateFile',
};

export class NativeJobError extends Error {
  constructor(code) {
    super(t(MESSAGE_KEYS[code] ?? 'error.hostFailed'));
    this.name = 'NativeJobError';
    this.code = code;
  }
}

// A NativeVaultError as the user reads it; anything else as it is.
export function worded(error) {
  return error instanceof nativeVault.NativeVaultError ? new NativeJobError(error.code) : error;
}

// Whether the host does the bulk work for `file`: inside the host, for a
// file the user named in this window.
export function nativeTokenFor(file, vault = nativeVault) {
  if (!file || !vault.hostVaultAvailable()) return null;
  return vault.tokenForFile(file);
}

// Runs one host job per call: call('seal', request) or call('open', request)
// with the requests of sealNamedFile/openNamedVault (no job id, no
// onProgress); the answer comes with the job's id (`job`), which a verified
// open is committed or discarded under. cancel() asks the host to stop and
// makes the pending call fail as cancelled, whatever the host answers later.
export function startNativeJob(onProgress = () => {}, vault = nativeVault) {
  let running = null;
  let cancelled = null;
  const report = ({ stage, done, total }) => onProgress(stage, done, total);
  const run = { seal: vault.sealNamedFile, open: vault.openNamedVault };
  return {
    async call(op, request) {
      if (cancelled) throw cancelled;
      const job = vault.newJobId();
      running = job;
      try {
        const answer = await run[op]({ ...request, job, onProgress: report });
        // An open that verified as Cancel was pressed is not taken.
        if (cancelled && op === 'open') {
          await vault.discardOpenedVault(job).catch(() => {});
          throw cancelled;
        }
        return { ...answer, job };
      } catch (error) {
        throw cancelled ?? worded(error);
      } finally {
        running = null;
      }
    },
    cancel(message) {
      cancelled = new JobCancelled(message);
      if (running) vault.cancelVaultJob(running).catch(() => {});
    },
    end() {},
    inWorker: false,
  };
}

// A verified open's file: commit() gives it its name (resolving { token? }),
// discard() drops it; both worded like the jobs' failures.
export function openedFile(job, vault = nativeVault) {
  return {
    commit: (target) =>
      vault.commitOpenedVault(job, target).catch((error) => {
        throw worded(error);
      }),
    discard: () => vault.discardOpenedVault(job).catch(() => false),
  };
}

// Opens inside `job` (a runVaultJob job over the host), into `target` when
// given, else into the host's staging folder until a commit places it. The
// store's record, when there is one, governs: the host checks its rules, not
// the file's, before any key is derived. The host tries the password's other
// forms (NFC, NFD) when the one typed fails the tag check.
export function openIntoTarget(job, { token, target, password, stored }) {
  const request = { token, password, now: Date.now(), keep: true };
  if (target) request.target = target;
  const forms = otherPasswordForms(password);
  if (forms.length > 0) request.passwordForms = forms;
  if (stored) request.governingRecord = stored;
  return job.call('open', request);
}
