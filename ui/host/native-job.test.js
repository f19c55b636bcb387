import { test } from 'node:test';
import assert from 'node:assert/strict';
import { t } from '../i18n/i18n.js';
import { NativeVaultError } from './native-vault.js';
import { nativeTokenFor, startNativeJob, worded } from './native-job.js';

test("the host's failure codes reach the user as the page's own messages", () => {
  const cases = [
    ['wrong-password', 'open.errorWrongPassword'],
    ['damaged', 'open.errorWrongPassword'],
    ['not-a-vault', 'error.invalid'],
    ['truncated', 'error.invalid'],
    ['expired', 'error.expired'],
    ['exhausted', 'error.maxOpens'],
    ['cancelled', 'workflow.cancelled'],
    ['no-space', 'error.noSpace'],
    ['no-private-file', 'error.noPrivateFile'],
    ['io', 'error.hostFailed'],
    ['forbidden-path', 'error.hostFailed'],
  ];
  for (const [code, key] of cases) {
    const error = worded(new NativeVaultError(code));
    assert.equal(error.message, t(key), code);
    assert.equal(error.code, code);
  }
  const other = new TypeError('not ours');
  assert.equal(worded(other), other);
});

test('only a file the host named, inside the host, goes to the host', () => {
  const file = { name: 'a.txt' };
  const vault = (available, token) => ({ hostVaultAvailable: () => available, tokenForFile: () => token });
  assert.equal(nativeTokenFor(file, vault(true, 't1')), 't1');
  assert.equal(nativeTokenFor(file, vault(true, null)), null);
  assert.equal(nativeTokenFor(file, vault(false, 't1')), null);
  assert.equal(nativeTokenFor(null, vault(true, 't1')), null);
});

// A host whose jobs end when the test says: `finish(job, value)` or
// `fail(job, code)`; cancelVaultJob answers with the code "cancelled".
function scriptedHost() {
  const jobs = new Map();
  const cancelled = [];
  let count = 0;
  const start = (kind) => (request) =>
    new Promise((resolve, reject) => jobs.set(request.job, { kind, request, resolve, reject }));
  return {
    jobs,
    cancelled,
    vault: {
      newJobId: () => `job-${(count += 1)}`,
      sealNamedFile: start('seal'),
      openNamedVault: start('open'),
      async cancelVaultJob(job) {
        cancelled.push(job);
        jobs.get(job)?.reject(new NativeVaultError('cancelled'));
        return true;
      },
    },
    finish: (job, value) => jobs.get(job).resolve(value),
    fail: (job, code) => jobs.get(job).reject(new NativeVaultError(code)),
  };
}

test('a host job: progress in bytes, its answer, its failure worded, a cancel that ends it', async () => {
  const host = scriptedHost();
  const heard = [];
  const job = startNativeJob((...progress) => heard.push(progress), host.vault);

  const sealing = job.call('seal', { token: 'f1', target: '/t/a.vault', password: 'pw' });
  const first = host.jobs.get('job-1');
  assert.equal(first.kind, 'seal');
  assert.deepEqual(
    { ...first.request, onProgress: undefined },
    {
      token: 'f1',
      target: '/t/a.vault',
      password: 'pw',
      job: 'job-1',
      onProgress: undefined,
    },
  );
  first.request.onProgress({ job: 'job-1', stage: 'writing', done: 5, total: 10 });
  host.finish('job-1', { size: 42 });
  assert.deepEqual(await sealing, { size: 42, job: 'job-1' });
  assert.deepEqual(heard, [['writing', 5, 10]]);

  const opening = job.call('open', { token: 'v1', target: '/t/a', password: 'bad' });
  host.fail('job-2', 'wrong-password');
  await assert.rejects(opening, { message: t('open.errorWrongPassword') });

  const cancelling = job.call('open', { token: 'v1', target: '/t/a', password: 'pw' });
  job.cancel('stopped by the user');
  assert.deepEqual(host.cancelled, ['job-3']);
  await assert.rejects(cancelling, { name: 'AbortError', message: 'stopped by the user' });
  // Nothing more starts once cancelled.
  await assert.rejects(job.call('seal', {}), { name: 'AbortError' });
  assert.equal(host.jobs.size, 3);
});

test('an open the host verified as Cancel was pressed is discarded, not taken', async () => {
  const host = scriptedHost();
  const discarded = [];
  host.vault.discardOpenedVault = async (job) => discarded.push(job);
  // A host whose job had already ended: the cancel cannot stop it any more.
  host.vault.cancelVaultJob = async () => false;
  const job = startNativeJob(() => {}, host.vault);
  const opening = job.call('open', { token: 'v1', target: '/t/a', password: 'pw' });
  job.cancel('stopped by the user');
  host.finish('job-1', { members: {}, size: 3 });
  await assert.rejects(opening, { name: 'AbortError' });
  assert.deepEqual(discarded, ['job-1']);
});
