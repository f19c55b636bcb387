// Opens one large .vault through the page's own Open view in a plain
// browser, by hand (not in CI), and prints what the user is told, how long
// it took, and what the worker last reported: where a large open fails.
//
//   node bench/browser-limits/page-open.mjs chromium|firefox VAULT PASSWORD
//
// Make the vault natively, e.g. `velmora-cli seal FILE --password-file F`
// over a sparse file of the size to try.
import { launchBrowser, startServer } from '../../tests/support/browser.mjs';
import { launchFirefox } from '../../tests/support/firefox.mjs';

const [name, vault, password] = process.argv.slice(2);

// In the page: records what the worker reports (its last stage, any error).
function watchWorker() {
  window.__worker = { ops: [], stages: [], error: null };
  const Original = window.Worker;
  window.Worker = class extends Original {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', ({ data }) => {
        const stage = data?.progress?.stage;
        if (stage && window.__worker.stages.at(-1)?.stage !== stage) window.__worker.stages.push(data.progress);
        if (data?.error) window.__worker.error = data.error;
      });
    }
    postMessage(message, ...rest) {
      if (message?.op) window.__worker.ops.push(message.op);
      return super.postMessage(message, ...rest);
    }
  };
}

const steps = {
  async open(evaluate, setFile) {
    await evaluate(() => document.querySelector('.win-nav__item[data-view="open"]').click());
    await setFile('#vaultInput', vault);
    await evaluate((value) => {
      const field = document.getElementById('unlockPassword');
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
      document.getElementById('openStatus').textContent = '';
      document.getElementById('openVaultBtn').click();
    }, password);
  },
  settled: () => {
    const text = document.getElementById('openStatus').textContent;
    return !document.getElementById('openVaultBtn').disabled && text !== '' && !/\.\.\.$/.test(text)
      ? { text, worker: window.__worker }
      : null;
  },
};

const server = await startServer();
const started = Date.now();
try {
  if (name === 'chromium') {
    const browser = await launchBrowser();
    const page = await browser.newPage();
    await page.goto(`${server.url}/index.html`);
    await page.waitForSelector('body[data-ready="true"]');
    await page.evaluate(watchWorker);
    await steps.open(
      (fn, arg) => page.evaluate(fn, arg),
      (selector, path) => page.setInputFiles(selector, path),
    );
    const outcome = await page.waitForFunction(steps.settled, null, { timeout: 0, polling: 500 });
    console.log(name, JSON.stringify(await outcome.jsonValue()), `${Date.now() - started} ms`);
    await browser.close();
  } else {
    const page = await launchFirefox();
    await page.goto(`${server.url}/index.html`);
    await page.waitFor(() => document.body.dataset.ready === 'true');
    await page.evaluate(watchWorker);
    await steps.open(
      (fn, arg) => page.evaluate(fn, [arg]),
      (selector, path) => page.setInputFiles(selector, [path]),
    );
    const outcome = await page.waitFor(steps.settled, [], { timeout: 30 * 60_000 });
    console.log(name, JSON.stringify(outcome), `${Date.now() - started} ms`);
    await page.close();
  }
} finally {
  await server.close();
}
