// A page whose web process ends is loaded again, and the user is told what
// happened, in the page's language: whatever was under way in it is lost.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost } from './support/app-page.mjs';

for (const { english, says } of [
  { english: false, says: /^La pagina è stata chiusa dal sistema ed è stata ricaricata\./ },
  { english: true, says: /^The page was closed by the system and has been reloaded\./ },
]) {
  test(`an ended web process reloads the page and says so (${english ? 'English' : 'Italian'} page)`, async () => {
    const user = await makeUser();
    const host = await startAppHost(user, { english });
    try {
      const loads = host.events.filter((e) => e.event === 'loaded').length;
      assert.deepEqual(await host.request('message-boxes'), []);
      await host.request('end-web-process');
      await waitFor(() => host.events.filter((e) => e.event === 'loaded').length > loads, 'the page to load again');
      const boxes = await waitFor(async () => {
        const shown = await host.request('message-boxes');
        return shown.length ? shown : null;
      }, 'the message');
      assert.equal(boxes.length, 1);
      assert.match(boxes[0].text, says);
      assert.equal(await host.eval('return 6 * 7'), 42);
      assert.match(host.stderr(), /web process was ended; reloading/);
    } finally {
      await host.close();
      await user.remove();
    }
  });
}
