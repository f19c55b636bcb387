// Driving the application page inside a test host, for the host tests that
// work through the UI: start with the page ready (optionally in English), and
// the small steps those tests repeat.
import { basename } from 'node:path';
import { startTestHost, waitFor } from './host.mjs';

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
  return {
    inPage,
    click,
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
