import { test } from 'node:test';
import assert from 'node:assert/strict';
import { getLastVault, setLastVault, onLastVaultChanged } from './last-vault.js';

test('the recap is kept, replaced and dropped, and listeners follow every change', () => {
  const seen = [];
  onLastVaultChanged((recap) => seen.push(recap && recap.link));
  assert.equal(getLastVault(), null);
  const doc = { id: 'a' };
  setLastVault({ doc, password: ' pw ', link: 'velmora://app/index.html?v=a' });
  assert.deepEqual(getLastVault(), { doc, password: ' pw ', link: 'velmora://app/index.html?v=a' });
  assert.equal(getLastVault().doc, doc);
  setLastVault(null);
  assert.equal(getLastVault(), null);
  setLastVault({ doc: { id: 'b' }, password: 'x', link: 'L2' });
  assert.deepEqual(seen, ['velmora://app/index.html?v=a', null, 'L2']);
});
