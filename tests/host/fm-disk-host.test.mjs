// The library gives the disk its room back in the desktop host: deleting a
// vault removes its bytes from the profile, and Clear all returns the profile
// to its size before the library was filled (WebKit's database file does
// not shrink when emptied: the store deletes the emptied database).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

let user;
let host;
before(async () => {
  user = await makeUser();
  host = await startAppHost(user, { english: true });
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click } = pageSteps(() => host);
const MB = 1024 * 1024;
const profileBytes = () =>
  Number(execFileSync('du', ['-sb', join(user.data, 'com.tarnwick.velmora')], { encoding: 'utf8' }).split('\t')[0]);

// Three vaults of 6 MB of ciphertext (kept as Blobs, as the store keeps a
// large one) and 2,000 small ones (kept inline).
const SEED = `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const big = (i) => ({ id: 'big-' + i, fileName: 'big-' + i + '.bin', size: 4.5 * ${MB}, createdAt: '2026-03-0' + (i + 1) + 'T10:00:00.000Z',
    ciphertext: new Blob([String(i).repeat(6 * ${MB})]) });
  const small = (i) => ({ id: 'small-' + String(i).padStart(5, '0'), fileName: 'small-' + i + '.bin', size: 700,
    createdAt: '2026-01-01T10:00:00.000Z', ciphertext: 'QUJD'.repeat(250) });
  await putVaultRecords(db, [big(0), big(1), big(2)]);
  await putVaultRecords(db, Array.from({ length: 2000 }, (_, i) => small(i)));
  db.close();`;

test('deleting a vault frees its bytes at once, and Clear all returns the profile to its empty size', async () => {
  const empty = profileBytes();
  await host.eval(SEED);
  const seeded = profileBytes();
  assert.ok(seeded - empty > 18 * MB, `seeded ${((seeded - empty) / MB).toFixed(1)} MiB`);

  await click('.win-nav__item[data-view="filemanager"]');
  await inPage('document.querySelector(\'#fmGrid [data-id="big-2"]\')');
  await click('#fmGrid [data-id="big-2"] [data-action="delete"]');
  await inPage("document.getElementById('modalConfirmBtn')");
  await click('#modalConfirmBtn');
  await inPage("document.getElementById('fmCount').textContent === '2002'");
  await waitFor(() => profileBytes() < seeded - 5 * MB, 'the deleted vault off the disk', 30_000);

  await click('#fmClearBtn');
  await inPage("document.getElementById('modalConfirmBtn')");
  await click('#modalConfirmBtn');
  await inPage("document.getElementById('fmCount').textContent === '0'");
  await waitFor(() => Math.abs(profileBytes() - empty) <= MB, 'the profile back to its empty size', 30_000).catch(() =>
    assert.fail(`after Clear all ${((profileBytes() - empty) / MB).toFixed(2)} MiB above empty`),
  );
  // The library works on: a vault stored after the clear is listed.
  await host.eval(`${VAULT_DB_HELPERS}
    const db = await vaultDb();
    await putVaultRecords(db, [{ id: 'after', fileName: 'after.bin', size: 1, ciphertext: 'QUJD' }]);
    db.close();`);
  await click('.win-nav__item[data-view="create"]');
  await click('.win-nav__item[data-view="filemanager"]');
  await inPage('document.querySelector(\'#fmGrid [data-id="after"]\')');
});
