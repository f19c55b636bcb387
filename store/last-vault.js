// The last created vault, in memory for the life of the window: its document,
// the password as typed and its share link. The Create view sets it after a
// successful create and drops it at every press of Create; the PDF recap
// reads it and follows its changes.
let lastVault = null;
const listeners = [];

export function getLastVault() {
  return lastVault;
}

// Pass null to drop it. Listeners run in registration order.
export function setLastVault(recap) {
  lastVault = recap ? { doc: recap.doc, password: recap.password, link: recap.link } : null;
  for (const listener of listeners) listener(lastVault);
}

export function onLastVaultChanged(listener) {
  listeners.push(listener);
}
