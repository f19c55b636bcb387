// Driving the application page inside a test host, for the host tests that
// work through the UI: start with the page ready (optionally in English), and
// the small steps those tests repeat.
import { randomFillSync } from 'node:crypto';
import { mkdir, open } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { makeUser, startTestHost, waitFor } from './host.mjs';

// Writes `size` random bytes to `path`, 8 MiB at a time.
export async function randomFile(path, size) {
  const piece = 8 * 1024 * 1024;
  const file = await open(path, 'w');
  try {
    for (let left = size; left > 0; left -= piece)
      await file.write(randomFillSync(Buffer.alloc(Math.min(left, piece))));
  } finally {
    await file.close();
  }
}

export async function startAppHost(user, { english = false } = {}) {
  const host = await startTestHost(user);
  await waitFor(
    () => host.eval("return document.body.dataset.ready === 'true'").catch(() => false),
    'the page to be ready',
  );
  if (english) {
    await host.eval("localStorage.setItem('vault-lang', 'en'); location.reload();");
    await waitFor(
      () =>
        host
          .eval("return document.body.dataset.ready === 'true' && document.documentElement.lang === 'en'")
          .catch(() => false),
      'the English page',
    );
  }
  return host;
}

// A user with a `saved` folder of their own and the app's page ready: the
// set-up of the host tests that save through the dialogs.
export async function startWithSavedFolder(options) {
  const user = await makeUser();
  const folder = join(user.root, 'saved');
  await mkdir(folder);
  const host = await startAppHost(user, options);
  return { user, host, folder };
}

// Steps bound to whichever host `currentHost()` returns when they run, so a
// test file can take them at load time and start its host in `before`.
export function pageSteps(currentHost) {
  const inPage = (condition, what = condition) =>
    waitFor(
      () =>
        currentHost()
          .eval(`return Boolean(${condition})`)
          .catch(() => false),
      what,
    );
  const click = (selector) => currentHost().eval(`document.querySelector(${JSON.stringify(selector)}).click();`);
  // Clicks `selector` and answers the save dialog it raises with `path`.
  const saveThrough = async (selector, path) => {
    const host = currentHost();
    const before = host.events.length;
    await click(selector);
    await host.event((e) => e.event === 'save-dialog' && host.events.indexOf(e) >= before, 'the save dialog');
    await host.request('save-answer', { path });
  };
  const shareLink = () => currentHost().eval("return document.getElementById('shareLinkAside').textContent");
  return {
    inPage,
    click,
    saveThrough,
    // Creates into `path` from the Create view as it stands; the new vault's id.
    async createThrough(path, { timeout } = {}) {
      const earlier = await shareLink();
      await saveThrough('#createVaultBtn', path);
      await waitFor(
        () =>
          currentHost()
            .eval(
              `return document.getElementById('createStatus').classList.contains('is-success') &&
                 document.getElementById('shareLinkAside').textContent !== ${JSON.stringify(earlier)}`,
            )
            .catch(() => false),
        'the create to succeed',
        timeout,
      );
      return new URL(await shareLink()).searchParams.get('v');
    },
    // Clicks a drop zone and answers the host's file chooser with `path`, as
    // a user picking a file does.
    async pickFile(zoneId, inputId, path) {
      const host = currentHost();
      const before = host.events.length;
      await click(`#${zoneId}`);
      const chooser = await host.event(
        (e) => host.events.indexOf(e) >= before && e.event === 'file-chooser',
        'the file chooser',
      );
      await host.request('file-chooser-answer', { paths: [path] });
      await inPage(
        `document.getElementById(${JSON.stringify(inputId)}).files[0]?.name === ${JSON.stringify(basename(path))}`,
        `${basename(path)} picked`,
      );
      return chooser;
    },
    typeInto: (id, text) =>
      currentHost().eval(`
        const field = document.getElementById(${JSON.stringify(id)});
        field.value = ${JSON.stringify(text)};
        field.dispatchEvent(new Event('input', { bubbles: true }));`),
    toastShown: (text) =>
      inPage(
        `[...document.querySelectorAll('#toastRoot .win-toast')].some((t) => t.textContent.trim() === ${JSON.stringify(text)})`,
      ),
  };
}
