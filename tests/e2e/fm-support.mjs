// Helpers for the File manager, share and drop tests: vault documents sealed
// here in Node (PBKDF2-SHA256 250000 + AES-GCM, independent of the page's
// engine), raw IndexedDB seeding of the page's store, and small page readers.
import { webcrypto } from 'node:crypto';
import { VAULT_DB_HELPERS } from '../support/vault-db-page.mjs';

const { subtle } = webcrypto;
const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// A real vault document of `content` sealed with `password`; `overrides`
// replaces or adds members (rules, names, unknown members...).
export async function sealVault({
  password = 'secret-pass',
  content = 'hello vault',
  fileName = 'note.txt',
  mimeType = 'text/plain',
  keyLength = 256,
  ...overrides
} = {}) {
  const bytes = new TextEncoder().encode(content);
  const salt = webcrypto.getRandomValues(new Uint8Array(16));
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const base = await subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  const key = await subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 250000 },
    base,
    { name: 'AES-GCM', length: keyLength },
    false,
    ['encrypt'],
  );
  const sealed = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, key, bytes));
  return {
    version: 1,
    format: 'velmora-web',
    algorithm: 'AES-GCM',
    keyLength,
    id: webcrypto.randomUUID(),
    fileName,
    mimeType,
    size: bytes.length,
    createdAt: new Date().toISOString(),
    expiresAt: null,
    maxOpens: 0,
    openCount: 0,
    salt: b64(salt),
    iv: b64(iv),
    ciphertext: b64(sealed),
    ...overrides,
  };
}

// A stored record without real cryptography, for listing tests.
export function fakeRecord(id, fields = {}) {
  return {
    version: 1,
    format: 'velmora-web',
    algorithm: 'AES-GCM',
    keyLength: 256,
    id,
    fileName: `${id}.txt`,
    mimeType: 'text/plain',
    size: 1024,
    createdAt: '2026-03-01T10:00:00.000Z',
    expiresAt: null,
    maxOpens: 0,
    openCount: 0,
    salt: 'AAAAAAAAAAAAAAAAAAAAAA==',
    iv: 'AAAAAAAAAAAAAAAA',
    ciphertext: 'AAAAAAAAAAAAAAAAAAAAAA==',
    displayName: `${id}.txt`,
    savedAt: '2026-03-01T10:00:00.000Z',
    ...fields,
  };
}

export async function seedRecords(page, records) {
  await page.evaluate(
    async ({ records, helpers }) => {
      await (0, eval)(`(async () => { ${helpers}
        const db = await vaultDb();
        await putVaultRecords(db, ${JSON.stringify(records)});
        db.close();
      })()`);
    },
    { records, helpers: VAULT_DB_HELPERS },
  );
}

// Source of a function that reads one record in the page (for __onSaveDialog).
export const READ_RECORD_IN_PAGE = (id) => `async () => { ${VAULT_DB_HELPERS}
  const db = await vaultDb();
  const record = await getVaultRecord(db, ${JSON.stringify(id)});
  db.close();
  return record;
}`;

export async function storedRecords(page) {
  return page.evaluate(
    (helpers) =>
      (0, eval)(`(async () => { ${helpers}
        const db = await vaultDb();
        const all = await getVaultRecords(db);
        db.close();
        return all;
      })()`),
    VAULT_DB_HELPERS,
  );
}

export async function deleteStoredRecord(page, id) {
  await page.evaluate(
    ({ id, helpers }) =>
      (0, eval)(`(async () => { ${helpers}
        const db = await vaultDb();
        await deleteVaultRecord(db, ${JSON.stringify(id)});
        db.close();
      })()`),
    { id, helpers: VAULT_DB_HELPERS },
  );
}

export async function storedRecord(page, id) {
  return (await storedRecords(page)).find((record) => record.id === id) ?? null;
}

export const activityLog = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('vault-activity') || '[]'));

// The message part of each activity entry, newest first.
export async function activityMessages(page) {
  return (await activityLog(page)).map((entry) => entry.slice(entry.indexOf(' - ') + 3));
}

// Enters the File manager and, when no search is typed, waits until its list
// shows exactly the stored records (it is drawn from the store asynchronously).
// `settled: false` only enters the view (for tests that hold frames or break
// the store on purpose).
export async function openFileManager(page, { settled = true } = {}) {
  await page.click('.win-nav__item[data-view="filemanager"]');
  await page.waitForSelector('.win-view[data-view="filemanager"].is-active');
  if (!settled || (await page.inputValue('#fmSearch')) !== '') return;
  const ids = (await storedRecords(page)).map((record) => record.id);
  await page.waitForFunction((wanted) => {
    const shown = [...document.querySelectorAll('#fmGrid .win-fm-card')].map((c) => c.dataset.id);
    if (wanted.length === 0)
      return shown.length === 0 && !document.getElementById('fmEmpty').classList.contains('is-hidden');
    return shown.length === wanted.length && wanted.every((id) => shown.includes(id));
  }, ids);
}

export const cardIds = (page) => page.$$eval('#fmGrid .win-fm-card', (cards) => cards.map((c) => c.dataset.id));
export const card = (page, id) => page.locator(`#fmGrid .win-fm-card[data-id="${id}"]`);

export async function toastTexts(page) {
  return page.$$eval('#toastRoot .win-toast', (toasts) =>
    toasts.map((t) => ({
      text: t.textContent.trim(),
      type: [...t.classList].find((c) => c.startsWith('is-'))?.slice(3),
    })),
  );
}

// Waits until a toast with exactly this text is shown; returns its type.
export async function waitForToast(page, text) {
  const handle = await page.waitForFunction(
    (wanted) => [...document.querySelectorAll('#toastRoot .win-toast')].find((t) => t.textContent.trim() === wanted),
    text,
  );
  return handle.evaluate((t) => [...t.classList].find((c) => c.startsWith('is-'))?.slice(3));
}

export async function setEnglish(page) {
  await page.evaluate(() => localStorage.setItem('vault-lang', 'en'));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
}

// A new page of `app` (tests/support/browser.mjs), started and switched to English.
export async function openEnglishPage(app, options) {
  const opened = await app.newPage(options);
  await opened.page.waitForSelector('body[data-ready="true"]');
  await setEnglish(opened.page);
  return opened;
}

// A stand-in for the host bridge: a scripted save dialog and a recorded write.
// window.__saves collects { path, bytes } of every write; window.__saveAnswer
// is what the next dialog returns (a path, or null for a dismissed dialog);
// window.__onSaveDialog, when set, runs as the dialog opens and its result is
// kept in window.__seenAtDialog.
export const FAKE_BRIDGE = `
  window.__saves = [];
  window.__dialogs = [];
  window.__saveAnswer = '/home/user/out.bin';
  window.__VELMORA__ = { core: { invoke: async (command, payload, options) => {
    if (command === 'dialog.save') {
      window.__dialogs.push(payload.options.defaultPath);
      if (window.__onSaveDialog) window.__seenAtDialog = await window.__onSaveDialog();
      return window.__saveAnswer;
    }
    if (command === 'fs.write_file') {
      window.__saves.push({ path: decodeURIComponent(options.headers.path), bytes: Array.from(payload) });
      return null;
    }
    if (command === 'dialog.message') return null;
    throw new Error('Command ' + command + ' not found');
  } } };
  window.alert = () => {};
`;
