// A workflow's bulk job as the page shows it: the progress bar follows the
// worker's real bytes done, stage by stage, inside each stage's share of the
// bar; the Cancel button is shown while the job runs and ends it. Whatever
// the workflow does with the job's result (store, offer a download) comes
// after, so a cancelled job leaves nothing behind.
import { t } from '../i18n/i18n.js';
import { startVaultJob } from './vault-worker-client.js';

// The job interface, and its two runtimes. startJob(onProgress) starts a job
// { call(op, request), cancel(message), end(succeeded), inWorker }: call runs
// one operation and resolves its answer; cancel makes the pending call fail
// with JobCancelled (engine/vault-jobs.js); end tells whether the work ended
// well; onProgress(stage, done, total) hears real bytes done.
//   startVaultJob   the plain browser: the page's worker over Files and Blobs
//                   (vault-worker-client.js; the default)
//   startNativeJob  the desktop host: the host's own sealer and opener over
//                   named files and chosen paths (ui/host/native-job.js)
// stages: { name: [from, to] } in percent of the bar.
export async function runVaultJob({ progress, cancelButton, stages, startJob = startVaultJob }, work) {
  const job = startJob((stage, done, total) => {
    const range = stages[stage];
    if (!range) return;
    const share = total > 0 ? Math.min(done / total, 1) : 1;
    progress.set(Math.round(range[0] + (range[1] - range[0]) * share));
  });
  const cancel = () => job.cancel(t('workflow.cancelled'));
  cancelButton?.addEventListener('click', cancel);
  cancelButton?.classList.remove('is-hidden');
  let succeeded = false;
  try {
    const result = await work(job);
    succeeded = true;
    return result;
  } finally {
    job.end(succeeded);
    cancelButton?.removeEventListener('click', cancel);
    cancelButton?.classList.add('is-hidden');
  }
}
