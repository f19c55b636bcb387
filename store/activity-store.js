// The activity log as kept in Web Storage: a JSON array of entry strings,
// newest first, at most ACTIVITY_LIMIT long. There is no copy in memory.
import { readStored, writeStored, onStoredElsewhere } from './local-storage.js';
import { PREF_KEYS } from './preferences.js';

export const ACTIVITY_LIMIT = 30;

// The stored log as a list of strings. The application only ever writes such
// a list; anything else found there is read without inventing entries: text
// that is not JSON or not an array reads as an empty log, and items of the
// array that are not strings are skipped.
export function readActivityLog() {
  const text = readStored(PREF_KEYS.activity);
  if (!text) return [];
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter((entry) => typeof entry === 'string').slice(0, ACTIVITY_LIMIT);
}

// Listeners hear of every stored change at once, before the writer goes on;
// a listener's failure is logged and never reaches the writer.
const changeListeners = new Set();

// Returns a function that removes the listener.
export function onActivityChanged(listener) {
  changeListeners.add(listener);
  return () => changeListeners.delete(listener);
}

function callChangeListeners() {
  for (const listener of [...changeListeners]) {
    try {
      listener();
    } catch (error) {
      console.error('An activity log listener failed:', error);
    }
  }
}

// A write in another window of the profile is heard here too, once it reads
// back, so every window shows the one stored log.
onStoredElsewhere(PREF_KEYS.activity, callChangeListeners);

function announceChange() {
  callChangeListeners();
}

// Stores the list as compact JSON; false when the store refused the write.
export function writeActivityLog(list) {
  const written = writeStored(PREF_KEYS.activity, JSON.stringify(list.slice(0, ACTIVITY_LIMIT)));
  if (written) announceChange();
  return written;
}

// Puts `entry` at the head of the log; the oldest entries past the limit go.
export function addActivityEntry(entry) {
  return writeActivityLog([entry, ...readActivityLog()]);
}
