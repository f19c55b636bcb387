import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openIntoTarget } from './native-open.js';

test('the host is handed the password as typed and, when they differ, its NFC and NFD forms', () => {
  const asked = [];
  const job = { call: (kind, request) => asked.push({ kind, request }) };
  openIntoTarget(job, { token: 't', target: '/out', password: 'caffe\u0300' });
  openIntoTarget(job, { token: 't', target: '/out', password: 'plain', stored: { maxOpens: 1 } });
  assert.equal(asked[0].kind, 'open');
  assert.equal(asked[0].request.password, 'caffe\u0300');
  assert.deepEqual(asked[0].request.passwordForms, ['caff\u00e8']);
  assert.equal(asked[1].request.passwordForms, undefined);
  assert.deepEqual(asked[1].request.governingRecord, { maxOpens: 1 });
});
