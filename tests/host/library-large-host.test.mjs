// A 1.5 GiB vault kept in the library and opened from it in the real host:
// the host copies the sealed .vault into the profile's library, the File
// manager's open decrypts that file natively, and the recovered file is the
// sealed one, byte for byte. The page never holds the bytes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createReadStream } from 'node:fs';
import { rm, stat } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { waitFor } from './support/host.mjs';
import { startWithSavedFolder, pageSteps, randomFile } from './support/app-page.mjs';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const MiB = 1024 * 1024;
const SIZE = 1536 * MiB;
const PATIENCE = 300_000;
let user;
let host;
let folder;
before(async () => {
  ({ user, host, folder } = await startWithSavedFolder({ english: true }));
});
after(async () => {
  await host?.close();
  await user?.remove();
});

const { inPage, click, pickFile, typeInto, createThrough, toastShown } = pageSteps(() => host);

const sha256 = (path) =>
  new Promise((resolve, reject) => {
    const hash = createHash('sha256');
    createReadStream(path, { highWaterMark: 8 * MiB })
      .on('data', (piece) => hash.update(piece))
      .on('end', () => resolve(hash.digest('hex')))
      .on('error', reject);
  });

test('a 1.5 GiB vault is kept as a library file and opened from it, the same bytes', async () => {
  const source = join(user.home, 'archive.bin');
  await randomFile(source, SIZE);
  const sourceDigest = await sha256(source);
  await click('.win-nav__item[data-view="create"]');
  await pickFile('dropzone', 'fileInput', source);
  await typeInto('password', 'large-library-pass');
  await typeInto('confirmPassword', 'large-library-pass');
  assert.equal(await host.eval("return document.getElementById('saveToFileManager').checked"), true);
  const written = join(folder, 'archive.vault');
  const id = await createThrough(written, { timeout: PATIENCE });
  assert.equal(
    await host.eval("return document.getElementById('createStatus').textContent"),
    'Vault created successfully.',
  );

  const kept = join(user.data, 'com.tarnwick.velmora', 'library', `${id}.vault`);
  assert.equal((await stat(kept)).size, (await stat(written)).size);
  assert.equal(await sha256(kept), await sha256(written));
  // The record holds the reference, not the ciphertext.
  const record = await host.eval(`
    ${VAULT_DB_HELPERS}
    const db = await vaultDb();
    const record = await getVaultRecord(db, ${JSON.stringify(id)});
    db.close();
    return { libraryFile: libraryFileOf(record), ciphertext: JSON.stringify(record.ciphertext).length };`);
  assert.equal(record.libraryFile, id);
  assert.ok(record.ciphertext < 100, 'no ciphertext in the record');
  // The .vault the user saved may go: the library holds its own copy.
  await rm(written);
  await rm(source);

  await click('.win-nav__item[data-view="filemanager"]');
  const open = `#fmGrid [data-id="${id}"] [data-action="open"]`;
  await inPage(`document.querySelector(${JSON.stringify(open)})`);
  const before = host.events.length;
  await click(open);
  await inPage("document.getElementById('modalPasswordInput')");
  await host.eval(
    "document.getElementById('modalPasswordInput').value = 'large-library-pass'; document.getElementById('modalConfirmBtn').click();",
  );
  await waitFor(
    () => host.events.some((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog'),
    'the save dialog after the open',
    PATIENCE,
  );
  const recovered = join(folder, 'archive again.bin');
  await host.request('save-answer', { path: recovered });
  await toastShown('Vault opened successfully.');
  assert.equal(await sha256(recovered), sourceDigest);
  await rm(recovered);
});
