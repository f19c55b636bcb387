// 100,000 vaults in the desktop host's File manager: after a restart the
// count, the first screen and every card reachable come, a search finds one
// vault among them, and the End key reaches the last card — each within a
// bound far above the target (a loaded machine must not fail it; the
// figures are bench/filemanager's).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const COUNT = 100_000;
const BOUND_MS = 20_000;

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

const { inPage } = pageSteps(() => host);

const SEED = `
  ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = (i) => ({ id: 'v-' + String(i).padStart(6, '0'), fileName: 'file-' + i + '.bin', size: 700,
    createdAt: new Date(Date.parse('2026-01-01T00:00:00.000Z') + i * 1000).toISOString(), displayName: 'Vault ' + i,
    salt: 'AAAAAAAAAAAAAAAAAAAAAA==', iv: 'AAAAAAAAAAAAAAAA', ciphertext: 'QUJD'.repeat(250) });
  for (let start = 0; start < ${COUNT}; start += 5000)
    await putVaultRecords(db, Array.from({ length: 5000 }, (_, i) => record(start + i)));
  db.close();`;

// Page-side: runs `act`, then resolves with the time until `until()` holds at a frame.
const timed = (act, until) => `
  const start = performance.now();
  ${act}
  for (;;) {
    await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
    if (${until}) return performance.now() - start;
    if (performance.now() - start > ${BOUND_MS}) return null;
  }`;
const cards = "document.querySelectorAll('#fmGrid .win-fm-card')";

test('100,000 vaults: drawn, reachable to the last card and searched within a generous bound', async () => {
  await host.eval(SEED);
  await host.close();
  host = await startAppHost(user);
  await inPage(`document.getElementById('fmCount').textContent === '${COUNT}'`, 'the count after a restart');
  const entered = await host.eval(
    timed(
      'document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();',
      `${cards}[0]?.getAttribute('aria-setsize') === '${COUNT}'`,
    ),
  );
  assert.ok(entered !== null, 'the list of 100,000 came');
  const drawn = await host.eval(`return ${cards}.length`);
  assert.ok(drawn > 0 && drawn < 500, `${drawn} cards in the document`);
  assert.equal(await host.eval(`return ${cards}[0].dataset.id`), 'v-099999', 'newest first');

  const found = await host.eval(
    timed(
      "const s = document.getElementById('fmSearch'); s.value = 'Vault 31337'; s.dispatchEvent(new Event('input', { bubbles: true }));",
      `${cards}.length === 1 && ${cards}[0].dataset.id === 'v-031337'`,
    ),
  );
  assert.ok(found !== null, 'the search found the one vault');
  await host.eval(
    timed(
      "const s = document.getElementById('fmSearch'); s.value = ''; s.dispatchEvent(new Event('input', { bubbles: true }));",
      `${cards}[0]?.getAttribute('aria-setsize') === '${COUNT}'`,
    ),
  );
  const last = await host.eval(
    timed(
      `${cards}[0].querySelector('[data-action="open"]').focus();
       document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true, cancelable: true }));`,
      "document.activeElement?.closest('.win-fm-card')?.getAttribute('aria-posinset') === '100000'",
    ),
  );
  assert.ok(last !== null, 'End reached the last card');
  assert.equal(await host.eval("return document.activeElement.closest('.win-fm-card').dataset.id"), 'v-000000');
});
