// A workflow's bulk job as the page shows it: the progress bar follows the
// worker's real bytes done, stage by stage, inside each stage's share of the
// bar; the Cancel button is shown while the job runs and ends it. Whatever
// the workflow does with the job's result (store, offer a download) comes
// after, so a cancelled job leaves nothing behind.
import { t } from '../i18n/i18n.js';
import { startVaultJob } from './vault-worker-client.js';

// stages: { name: [from, to] } in percent of the bar. startJob(onProgress):
// where the job runs (by default a worker, see vault-worker-client.js); any
// runner with the same call/cancel/end can stand in for it; `end(succeeded)`
// tells whether the work ended well.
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
