// The vault store's change signal. Every committed write is announced once
// its transaction has completed, before the writer's own await resumes.
// Writes made inside batchVaultWrites are announced once, when the batch
// ends, so that importing a hundred files redraws the library once. A
// listener's failure is its own: it is logged and never reaches the writer.
import { crossWindowSignal } from './change-channel.js';

const changeListeners = new Set();
let openBatches = 0;
let changedInBatch = false;

// Returns a function that removes the listener.
export function onVaultsChanged(listener) {
  changeListeners.add(listener);
  return () => changeListeners.delete(listener);
}

function reportListenerFailure(error) {
  console.error('A vault store listener failed:', error);
}

function callChangeListeners() {
  for (const listener of [...changeListeners]) {
    try {
      Promise.resolve(listener()).catch(reportListenerFailure);
    } catch (error) {
      reportListenerFailure(error);
    }
  }
}

// The other windows of the profile hear of each announced change too, so a
// count or an emptied library never stays stale in one of them.
const otherWindows = crossWindowSignal('velmora-vault-store', callChangeListeners);

export function announceChange() {
  if (openBatches > 0) {
    changedInBatch = true;
    return;
  }
  callChangeListeners();
  otherWindows.announce();
}

// Runs `work` (async) and holds back the announcements of the writes it makes
// until it has settled; then announces once if anything was written.
export async function batchVaultWrites(work) {
  openBatches += 1;
  try {
    return await work();
  } finally {
    openBatches -= 1;
    if (openBatches === 0 && changedInBatch) {
      changedInBatch = false;
      announceChange();
    }
  }
}
