// A store's change signal across the windows and tabs of one profile: after a
// change has been kept, `announce()` tells every other page of the origin on
// the channel `name`, and each of them calls its own listeners through
// `onRemoteChange`, as if the change had been made there. The page that
// announces does not hear its own message (a BroadcastChannel never delivers
// to the object that posted). Where the platform has no BroadcastChannel the
// signal stays within the page.
export function crossWindowSignal(name, onRemoteChange) {
  const Channel = globalThis.BroadcastChannel;
  if (typeof Channel !== 'function') return { announce() {}, close() {} };
  let channel;
  try {
    channel = new Channel(name);
  } catch {
    return { announce() {}, close() {} };
  }
  // Node's channel would otherwise keep a test process alive.
  channel.unref?.();
  channel.onmessage = () => {
    try {
      onRemoteChange();
    } catch (error) {
      console.error(`A change from another window (${name}) failed to apply:`, error);
    }
  };
  return {
    announce() {
      try {
        channel.postMessage('changed');
      } catch (error) {
        // A closed channel (the page is going away) has no one left to tell.
        console.error(`Could not tell other windows of a change (${name}):`, error);
      }
    },
    close() {
      channel.close();
    },
  };
}
