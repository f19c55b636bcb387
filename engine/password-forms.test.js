import { test } from 'node:test';
import assert from 'node:assert/strict';
import { otherPasswordForms } from './password-forms.js';
import { decryptVault, encryptVault } from './crypto.js';

const COMPOSED = 'caff\u00e8';
const DECOMPOSED = 'caffe\u0300';

test('the other forms of a password are its NFC and NFD forms that differ from it', () => {
  const cases = [
    { typed: 'plain ascii', forms: [] },
    { typed: COMPOSED, forms: [DECOMPOSED] },
    { typed: DECOMPOSED, forms: [COMPOSED] },
    // Neither composed nor decomposed: both forms differ from what was typed.
    { typed: 'e\u0300\u00e8', forms: ['\u00e8\u00e8', 'e\u0300e\u0300'] },
    { typed: '', forms: [] },
    { typed: undefined, forms: [] },
  ];
  for (const c of cases) assert.deepEqual(otherPasswordForms(c.typed), c.forms, JSON.stringify(c.typed));
});

test('a vault sealed with "caffè" composed opens with it decomposed, and the other way; a wrong one stays wrong', async () => {
  const file = new File(['espresso'], 'e.txt', { type: 'text/plain' });
  for (const [sealWith, typed] of [
    [COMPOSED, DECOMPOSED],
    [DECOMPOSED, COMPOSED],
  ]) {
    const doc = await encryptVault(file, sealWith, { keyLength: 128 });
    const opened = await decryptVault(doc, typed);
    assert.equal(new TextDecoder().decode(opened.bytes), 'espresso');
    await assert.rejects(decryptVault(doc, 'caffe lungo'), { key: 'open.errorWrongPassword' });
  }
});
