import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NO_HOST, NOT_SAVED, NATIVE_SAVE_WARNING, downloadBlob, saveBlobNative, contentBlob } from './save-out.js';
import { PICKER_MIN_BYTES } from './picker-save.js';
import { tLang } from '../i18n/i18n.js';

// A scripted host: answers the save dialog with `chosen` (or throws
// `dialogError`), and records or refuses writes. Every outside effect lands in
// one ordered journal so tests can check what happened and in which order.
function fakeEnv(options = {}) {
  // `arrival`: what the host reports of the fallback download (undefined:
  // nothing can be known, as in a plain browser)
  // `picker`: what the browser's save picker does ('write', 'dismiss',
  // 'fail-write'; undefined: the browser has none)
  const { host = true, dialogError, writeError, downloadError, arrival, picker, language = 'it' } = options;
  const chosen = 'chosen' in options ? options.chosen : '/home/u/out.bin';
  const journal = [];
  const bridge = {
    async invoke(command, payload, options) {
      if (command === 'dialog.save') {
        journal.push(['dialog', payload]);
        if (dialogError) throw dialogError;
        return chosen;
      }
      if (command === 'fs.write_file') {
        journal.push(['write', payload, options]);
        if (writeError) throw writeError;
        return null;
      }
      throw new Error(`Command ${command} not found`);
    },
  };
  return {
    journal,
    bridge: () => (host ? bridge : null),
    toast: (message, type, ms) => journal.push(['toast', message, type, ms]),
    showMessage: (text) => journal.push(['message', text]),
    warn: (...args) => journal.push(['warn', ...args]),
    savePicker: () => (picker ? (pickerOptions) => pickFile(journal, picker, pickerOptions) : null),
    text: (key, vars) => tLang(language, key, vars),
    startDownload: (content, name) => {
      if (downloadError) throw downloadError;
      journal.push(['download', content, name]);
      return arrival === undefined ? null : Promise.resolve(arrival);
    },
  };
}

// A save picker over memory: the chosen file is named "picked <name>"; its
// writable journals the size of each slice it is given and the close that
// commits them.
async function pickFile(journal, behaviour, options) {
  journal.push(['picker', options]);
  if (behaviour === 'dismiss') throw new DOMException('The user aborted a request.', 'AbortError');
  return {
    name: `picked ${options.suggestedName}`,
    createWritable: async () =>
      new WritableStream({
        write(chunk) {
          if (behaviour === 'fail-write') throw new DOMException('Disk full.', 'QuotaExceededError');
          journal.push(['written', chunk.size]);
        },
        close: () => journal.push(['committed']),
      }),
  };
}

const kinds = (journal) => journal.map((entry) => entry[0]);
const blobOf = (text, type = 'application/json') => new Blob([text], { type });

test('host path: dialog with the proposed name, then the exact bytes, then toast and message box', async () => {
  const env = fakeEnv({ chosen: '/home/u/Documenti/report è.pdf.vault' });
  const result = await downloadBlob(blobOf('{"a":"è"}'), 'report è.pdf.vault', env);
  assert.equal(result, '/home/u/Documenti/report è.pdf.vault');
  assert.deepEqual(kinds(env.journal), ['dialog', 'write', 'toast', 'message']);
  assert.deepEqual(env.journal[0][1], { options: { defaultPath: 'report è.pdf.vault' } });
  const [, bytes, options] = env.journal[1];
  assert.ok(bytes instanceof Uint8Array, 'bytes travel as a Uint8Array, never as a Blob');
  assert.deepEqual([...bytes], [...new TextEncoder().encode('{"a":"è"}')]);
  assert.deepEqual(options, {
    headers: { path: encodeURIComponent('/home/u/Documenti/report è.pdf.vault'), options: '{}' },
  });
  assert.deepEqual(env.journal[2], ['toast', 'File salvato in: /home/u/Documenti/report è.pdf.vault', 'success', 8000]);
  assert.deepEqual(env.journal[3], ['message', 'File salvato con successo:\n\n/home/u/Documenti/report è.pdf.vault']);

  // In English the host's toast and message box are English too.
  const english = fakeEnv({ chosen: '/home/u/Documents/r.pdf', language: 'en' });
  await downloadBlob(blobOf('x'), 'r.pdf', english);
  assert.deepEqual(english.journal.slice(2), [
    ['toast', 'File saved to: /home/u/Documents/r.pdf', 'success', 8000],
    ['message', 'File saved successfully:\n\n/home/u/Documents/r.pdf'],
  ]);
});

test('a dismissed dialog yields false and nothing else happens', async () => {
  for (const chosen of [null, undefined, '']) {
    const env = fakeEnv({ chosen });
    assert.equal(await downloadBlob(blobOf('x'), 'a.vault', env), false, String(chosen));
    assert.deepEqual(kinds(env.journal), ['dialog'], String(chosen));
  }
});

test('a failing host step falls back to the download with its texts and one console warning', async () => {
  const cases = [
    ['dialog fails', { dialogError: new Error('Command dialog.save not allowed by ACL') }, ['dialog']],
    ['write fails', { writeError: new Error('forbidden path: /x') }, ['dialog', 'write']],
  ];
  for (const [name, options, hostSteps] of cases) {
    const env = fakeEnv(options);
    const content = blobOf('payload');
    const result = await downloadBlob(content, 'my file.txt', env);
    assert.equal(result, 'my file.txt', name);
    assert.deepEqual(kinds(env.journal), [...hostSteps, 'warn', 'download', 'toast', 'message'], name);
    const warn = env.journal.find((e) => e[0] === 'warn');
    assert.equal(warn[1], NATIVE_SAVE_WARNING);
    assert.equal(warn[2], options.dialogError ?? options.writeError);
    const download = env.journal.find((e) => e[0] === 'download');
    assert.equal(download[1], content, 'the same content is downloaded');
    assert.equal(download[2], 'my file.txt');
    assert.deepEqual(env.journal.at(-2), [
      'toast',
      'File scaricato: my file.txt. Controlla la cartella Download.',
      'success',
      8000,
    ]);
    assert.deepEqual(env.journal.at(-1), ['message', 'File scaricato: my file.txt\n\nControlla la cartella Download.']);
  }
});

test('without a host the download starts at once, without a warning', async () => {
  const env = fakeEnv({ host: false });
  assert.equal(await saveBlobNative(blobOf('x'), 'a.txt', env), NO_HOST);
  assert.deepEqual(env.journal, []);
  assert.equal(await downloadBlob(blobOf('x'), 'a.txt', env), 'a.txt');
  assert.deepEqual(kinds(env.journal), ['download', 'toast', 'message']);
});

test('saveBlobNative raises what the host raises', async () => {
  const env = fakeEnv({
    writeError: new Error('failed to write bytes to file at path: /p with error: No space left on device'),
  });
  await assert.rejects(saveBlobNative(blobOf('x'), 'a', env), /No space left on device/);
});

test('a fallback that cannot start is reported as an error, not as a success', async () => {
  const env = fakeEnv({ host: false, downloadError: new RangeError('Array buffer allocation failed') });
  assert.equal(await downloadBlob(blobOf('x'), 'big.bin', env), NOT_SAVED);
  assert.deepEqual(env.journal, [
    ['toast', 'File non salvato: big.bin. Array buffer allocation failed', 'error', 8000],
    ['message', 'File non salvato: big.bin\n\nArray buffer allocation failed'],
  ]);
});

test('inside the host the reported end of the download decides what the user is told', async () => {
  const writeError = new Error(
    'failed to write bytes to file at path: /mnt/full/a.pdf with error: No space left on device',
  );
  const cases = [
    [
      'download arrived',
      { host: false, arrival: { ok: true, path: '/home/u/Downloads/a.pdf' } },
      'a.pdf',
      ['toast', 'File scaricato: a.pdf. Controlla la cartella Download.', 'success', 8000],
      ['message', 'File scaricato: a.pdf\n\nControlla la cartella Download.'],
    ],
    [
      'write and download failed',
      { writeError, arrival: { ok: false, folder: '/home/u/Downloads', reason: 'No space left on device' } },
      NOT_SAVED,
      [
        'toast',
        `File non salvato: a.pdf. ${writeError.message} Download non riuscito nella cartella /home/u/Downloads: No space left on device.`,
        'error',
        8000,
      ],
      [
        'message',
        `File non salvato: a.pdf\n\n${writeError.message}\nDownload non riuscito nella cartella /home/u/Downloads: No space left on device.`,
      ],
    ],
    [
      'download never started',
      { dialogError: new Error('no dialog'), arrival: { ok: false, folder: '', reason: 'il download non è partito' } },
      NOT_SAVED,
      ['toast', 'File non salvato: a.pdf. no dialog Download non riuscito: il download non è partito.', 'error', 8000],
      ['message', 'File non salvato: a.pdf\n\nno dialog\nDownload non riuscito: il download non è partito.'],
    ],
  ];
  for (const [name, options, result, toast, message] of cases) {
    const env = fakeEnv({ chosen: '/mnt/full/a.pdf', ...options });
    assert.equal(await downloadBlob(blobOf('x'), 'a.pdf', env), result, name);
    assert.deepEqual(env.journal.slice(-2), [toast, message], name);
    assert.ok(!env.journal.some((e) => e[0] === 'toast' && e[2] === 'success' && result === NOT_SAVED), name);
  }
});

test('the proposed name reaches the dialog and the download neutralised and bounded', async () => {
  const name = `invoice\u202Efdp.exe\u0007${'x'.repeat(400)}`;
  const env = fakeEnv({ dialogError: new Error('no dialog') });
  const result = await downloadBlob(blobOf('x'), name, env);
  const proposed = env.journal[0][1].options.defaultPath;
  assert.equal(proposed, `invoice_fdp.exe_${'x'.repeat(239)}`);
  assert.equal(env.journal.find((e) => e[0] === 'download')[2], proposed);
  assert.equal(result, proposed);
});

test('bytes already in memory are passed through without a copy', async () => {
  const bytes = new Uint8Array([1, 2, 3]);
  for (const content of [bytes, { bytes, type: 'text/plain' }]) {
    const env = fakeEnv();
    await downloadBlob(content, 'b.bin', env);
    assert.equal(env.journal[1][1], bytes);
  }
});

test('a download gets a Blob typed as the content says', async () => {
  const cases = [
    [new Blob(['ab'], { type: 'text/csv' }), 'text/csv', 'ab'],
    [{ bytes: new TextEncoder().encode('{}'), type: 'application/json' }, 'application/json', '{}'],
    [{ bytes: new Uint8Array([104, 105]) }, '', 'hi'],
    [new Uint8Array([104, 105]), '', 'hi'],
  ];
  for (const [content, type, text] of cases) {
    const blob = contentBlob(content);
    assert.ok(blob instanceof Blob);
    assert.equal(blob.type, type);
    assert.equal(await blob.text(), text);
  }
});

test('large content without a host goes through the save picker, small content and other browsers download', async () => {
  const large = () => new Blob([new Uint8Array(PICKER_MIN_BYTES)]);
  const cases = [
    ['large, picker', { host: false, picker: 'write' }, large, ['picker', 'committed', 'toast', 'message']],
    ['small, picker', { host: false, picker: 'write' }, () => blobOf('x'), ['download', 'toast', 'message']],
    ['large, no picker', { host: false }, large, ['download', 'toast', 'message']],
    ['large, host', { picker: 'write' }, large, ['dialog', 'write', 'toast', 'message']],
    [
      'large, host write failed',
      { picker: 'write', writeError: new Error('forbidden path') },
      large,
      ['dialog', 'write', 'warn', 'download', 'toast', 'message'],
    ],
  ];
  for (const [name, options, content, steps] of cases) {
    const env = fakeEnv(options);
    await downloadBlob(content(), 'big.vault', env);
    assert.deepEqual(
      kinds(env.journal).filter((kind) => kind !== 'written'),
      steps,
      name,
    );
  }
});

test('the picker proposes the safe name, writes every byte, and the texts follow the UI language', async () => {
  const cases = [
    ['it', 'File salvato: picked a_b.vault', 'File salvato con successo:\n\npicked a_b.vault'],
    ['en', 'File saved: picked a_b.vault', 'File saved successfully:\n\npicked a_b.vault'],
  ];
  for (const [language, toast, message] of cases) {
    const env = fakeEnv({ host: false, picker: 'write', language });
    const result = await downloadBlob(new Blob([new Uint8Array(PICKER_MIN_BYTES + 3)]), 'a/b.vault', env);
    assert.equal(result, 'picked a_b.vault', language);
    assert.deepEqual(env.journal[0], ['picker', { suggestedName: 'a_b.vault', startIn: 'downloads' }]);
    const written = env.journal.filter((e) => e[0] === 'written').reduce((sum, e) => sum + e[1], 0);
    assert.equal(written, PICKER_MIN_BYTES + 3, language);
    assert.deepEqual(env.journal.slice(-2), [
      ['toast', toast, 'success', 8000],
      ['message', message],
    ]);
  }
});

test('a dismissed picker is a quiet cancel; a failed write is not saved, never saved', async () => {
  const large = new Blob([new Uint8Array(PICKER_MIN_BYTES)]);
  const dismissed = fakeEnv({ host: false, picker: 'dismiss' });
  assert.equal(await downloadBlob(large, 'big.vault', dismissed), false);
  assert.deepEqual(kinds(dismissed.journal), ['picker']);

  const failed = fakeEnv({ host: false, picker: 'fail-write' });
  assert.equal(await downloadBlob(large, 'big.vault', failed), NOT_SAVED);
  assert.deepEqual(failed.journal.slice(1), [
    ['toast', 'File non salvato: big.vault. La scrittura del file non è riuscita (Disk full.).', 'error', 8000],
    ['message', 'File non salvato: big.vault\n\nLa scrittura del file non è riuscita (Disk full.).'],
  ]);
});
