// Keyboard journeys in the real host (WebKitGTK under Xvfb, keys sent as X
// events): the expiry control typed digit by digit in both languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeUser, waitFor } from './support/host.mjs';
import { startPage, inPage, keyboardOf, xdotool } from './support/keyboard.mjs';

const EXPIRY_PARTS = `return [...document.querySelectorAll('#expiryControl .win-datetime__part')]
  .map((p) => p.dataset.part + '=' + (p.value || '(' + p.placeholder + ')'));`;

test('the expiry control takes a date typed digit by digit in the order of each language', async () => {
  const user = await makeUser();
  const { host } = await startPage(user);
  const keys = await keyboardOf(host);
  try {
    for (const [lang, digits, parts] of [
      ['it', '01042027' + '1905', ['day=01', 'month=04', 'year=2027', 'hour=19', 'minute=05']],
      ['en', '04012027' + '0705p', ['month=04', 'day=01', 'year=2027', 'hour=07', 'minute=05', 'dayPeriod=PM']],
    ]) {
      if (lang === 'en') {
        await host.eval("localStorage.setItem('vault-lang', 'en'); location.reload();");
        await inPage(host, "document.body.dataset.ready === 'true' && document.documentElement.lang === 'en'");
        await keyboardOf(host);
      }
      assert.equal(await host.eval("return document.getElementById('expiresAt').value"), '', `${lang}: empty at start`);
      assert.ok(
        (await host.eval(EXPIRY_PARTS)).every((part) => part.includes('=(')),
        `${lang}: every part shows its placeholder`,
      );
      await keys.tabTo('#expiryControl .win-datetime__part');
      await xdotool('type', '--clearmodifiers', '--delay', '40', digits);
      await waitFor(
        async () => (await host.eval("return document.getElementById('expiresAt').value")) === '2027-04-01T19:05',
        `${lang}: the typed moment`,
        30_000,
      );
      assert.deepEqual(await host.eval(EXPIRY_PARTS), parts, lang);
    }
  } finally {
    await host.close();
    await user.remove();
  }
});
