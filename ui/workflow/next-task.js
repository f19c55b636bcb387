// Resolves on a task of its own, so that the page's timers and a rendering
// update may run before what follows: the steps that finish a workflow
// (summary, share link, activity log, status, toast) each change a different
// part of the page, and run back to back in one task they held the page's
// event loop for all of them and the frame after. A message, not a timer:
// timers can be held (a page in the background, a test's paused clock), and
// the workflow would wait with them.
export function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
