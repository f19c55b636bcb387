// The one way files leave the application (the PDF recap aside). Inside the
// host: save dialog, then the host writes the bytes to the chosen path. In a
// plain browser, or when a host step fails: a browser download, except that a
// plain browser with a save picker saves large content through it (see
// picker-save.js). Either way the user hears of it twice, a toast first and
// then a message box; the download's texts are fixed Italian sentences in
// both UI languages, the host's and the picker's follow the UI language. Only
// what happened is reported: inside the host the fallback download's real
// outcome is awaited, the picker's write is awaited to its end, and a save
// that reached no disk is an error naming where it failed.
//
// Every function takes an `env` with the outside pieces, so the logic runs
// the same against the real page (see index.js) and against test doubles:
//   bridge()                      host bridge with invoke(), or null
//   toast(message, type, ms)      the feedback toast
//   showMessage(text)             message box (alert; the host's is non-blocking)
//   warn(...args)                 console warning
//   startDownload(blob, name)     hands the bytes to the browser's downloads;
//                                 returns null where the outcome cannot be
//                                 known (a plain browser), else a promise of
//                                 { ok: true } or { ok: false, folder, reason }
//   savePicker()                  the browser's showSaveFilePicker, or null
//   text(key, vars)               the UI's words in its language (ui/i18n)
import { askSavePath, findHostBridge, writeHostFile } from '../host/bridge.js';
import { proposedSaveName } from './save-name.js';
import { browserSaveRoute, contentSize, saveThroughPicker } from './picker-save.js';

export const NO_HOST = Symbol('no-host');
// Result of a save that wrote nothing anywhere.
export const NOT_SAVED = Symbol('not-saved');
export const SAVE_TOAST_MS = 8000;
export const NATIVE_SAVE_WARNING = 'Native file save failed, falling back to browser download.';

export const downloadedToastText = (name) => `File scaricato: ${name}. Controlla la cartella Download.`;
export const downloadedMessageText = (name) => `File scaricato: ${name}\n\nControlla la cartella Download.`;
export const notSavedToastText = (name, reasons) => `File non salvato: ${name}. ${reasons.join(' ')}`;
export const notSavedMessageText = (name, reasons) => `File non salvato: ${name}\n\n${reasons.join('\n')}`;
export const downloadFailedText = (folder, reason) =>
  folder ? `Download non riuscito nella cartella ${folder}: ${reason}.` : `Download non riuscito: ${reason}.`;
const errorText = (error) => error?.message || String(error);

export { findHostBridge };

// The content is a Blob, or bytes with their media type ({ bytes, type }),
// or bare bytes. Bytes travel to the host as they are; a Blob is read into one
// array first. Never a Blob body: it would crash WebKitGTK's request reader.
async function contentBytes(content) {
  if (content instanceof Uint8Array) return content;
  if (content instanceof ArrayBuffer) return new Uint8Array(content);
  if (content?.bytes instanceof Uint8Array) return content.bytes;
  return new Uint8Array(await content.arrayBuffer());
}

// The content as a Blob for a browser download, typed as given.
export function contentBlob(content) {
  if (content instanceof Blob) return content;
  if (content?.bytes instanceof Uint8Array) return new Blob([content.bytes], { type: content.type ?? '' });
  return new Blob([content]);
}

// Host path alone: NO_HOST without a bridge, false when the dialog is
// dismissed, the chosen path after a successful write. Raises when a host
// operation fails.
export async function saveBlobNative(content, fileName, env) {
  const bridge = env.bridge();
  if (!bridge) return NO_HOST;
  const path = await askSavePath(bridge, proposedSaveName(fileName));
  if (typeof path !== 'string' || path === '') return false;
  const bytes = await contentBytes(content);
  await writeHostFile(bridge, path, bytes);
  env.toast(env.text('save.savedTo', { path }), 'success', SAVE_TOAST_MS);
  env.showMessage(env.text('save.savedMessage', { name: path }));
  return path;
}

export function legacyAnchorDownload(content, fileName, env) {
  return env.startDownload(content, fileName);
}

function reportNotSaved(env, name, reasons) {
  env.toast(notSavedToastText(name, reasons), 'error', SAVE_TOAST_MS);
  env.showMessage(notSavedMessageText(name, reasons));
  return NOT_SAVED;
}

// The picker's path: false when the user closed it, the name of the file
// written, or NOT_SAVED (the picker refused, or the write failed).
async function savePicked(content, name, picker, env) {
  const result = await saveThroughPicker(contentBlob(content), name, picker);
  if (result.dismissed) return false;
  if (result.failed) {
    const key = { picker: 'save.pickerFailed', read: 'save.readFailed', write: 'save.writeFailed' }[result.failed];
    // Chromium's words for a Blob it dropped blame permissions: they stay in the console.
    if (result.failed === 'read') env.warn('The content to save could not be read:', result.error);
    return reportNotSaved(env, name, [env.text(key, { reason: errorText(result.error) })]);
  }
  env.toast(env.text('save.saved', { name: result.saved }), 'success', SAVE_TOAST_MS);
  env.showMessage(env.text('save.savedMessage', { name: result.saved }));
  return result.saved;
}

// Never raises: every failure of the host path ends in the fallback download.
// The proposed name is made safe first (see save-name.js).
// Result: the chosen path, false (dialog or picker dismissed), the name of
// the file the picker wrote, the proposed name (the fallback download
// arrived, or was started where its end cannot be known), or NOT_SAVED when
// nothing stored the file: the user then gets an error naming each folder
// and reason, and no success.
export async function downloadBlob(content, fileName, env) {
  const name = proposedSaveName(fileName);
  const reasons = [];
  let outcome;
  try {
    outcome = await saveBlobNative(content, name, env);
  } catch (error) {
    env.warn(NATIVE_SAVE_WARNING, error);
    reasons.push(errorText(error));
    outcome = NO_HOST;
  }
  if (outcome !== NO_HOST) return outcome;
  // Only where no host is there at all: inside the host its own downloads
  // report how they ended.
  const picker = reasons.length === 0 ? (env.savePicker?.() ?? null) : null;
  if (browserSaveRoute(contentSize(content), picker !== null) === 'picker')
    return savePicked(content, name, picker, env);
  let arrival;
  try {
    arrival = await env.startDownload(content, name);
  } catch (error) {
    return reportNotSaved(env, name, [...reasons, errorText(error)]);
  }
  if (arrival && !arrival.ok)
    return reportNotSaved(env, name, [...reasons, downloadFailedText(arrival.folder, arrival.reason)]);
  env.toast(downloadedToastText(name), 'success', SAVE_TOAST_MS);
  env.showMessage(downloadedMessageText(name));
  return name;
}
