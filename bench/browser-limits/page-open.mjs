// Opens one large .vault through the page's own Open view in a plain
// browser (or, with --seal, seals one large file through Create), by hand
// (not in CI), and prints what the user is told, how long it took, and what
// the worker last reported: where a large job fails.
//
//   node bench/browser-limits/page-open.mjs chromium|firefox VAULT PASSWORD
//   node bench/browser-limits/page-open.mjs chromium|firefox --seal FILE PASSWORD
//
// Make the vault natively, e.g. `velmora-cli seal FILE --password-file F`
// over a sparse file of the size to try.
import { launchPersistent, startServer, tempDir } from '../../tests/support/browser.mjs';
import { launchFirefox } from '../../tests/support/firefox.mjs';

const seal = process.argv.includes('--seal');
const [name, vault, password] = process.argv.slice(2).filter((a) => a !== '--seal');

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

// The view's controls: Open's, or Create's with --seal.
const ids = seal
  ? { view: 'create', input: '#fileInput', button: 'createVaultBtn', line: 'createStatus' }
  : { view: 'open', input: '#vaultInput', button: 'openVaultBtn', line: 'openStatus' };

const steps = {
  async open(evaluate, setFile) {
    await evaluate((view) => document.querySelector(`.win-nav__item[data-view="${view}"]`).click(), ids.view);
    await setFile(ids.input, vault);
    await evaluate(
      ({ value, fields, button, line }) => {
        for (const id of fields) {
          const field = document.getElementById(id);
          field.value = value;
          field.dispatchEvent(new Event('input', { bubbles: true }));
        }
        document.getElementById(line).textContent = '';
        document.getElementById(button).click();
      },
      { value: password, fields: seal ? ['password', 'confirmPassword'] : ['unlockPassword'], ...ids },
    );
  },
  settled: ({ button, line }) => {
    const text = document.getElementById(line).textContent;
    return !document.getElementById(button).disabled && text !== '' && !/\.\.\.$/.test(text)
      ? { text, worker: window.__worker }
      : null;
  },
};

const server = await startServer();
const started = Date.now();
try {
  if (name === 'chromium') {
    // A persistent profile: a private one keeps its file system in memory, within a far smaller bound.
    const profile = await tempDir('velmora-page-open-');
    const browser = await launchPersistent(profile.dir);
    const page = await browser.newPage();
    await page.goto(`${server.url}/index.html`);
    await page.waitForSelector('body[data-ready="true"]');
    await page.evaluate(watchWorker);
    await steps.open(
      (fn, arg) => page.evaluate(fn, arg),
      (selector, path) => page.setInputFiles(selector, path),
    );
    const outcome = await page.waitForFunction(steps.settled, ids, { timeout: 0, polling: 500 });
    console.log(name, JSON.stringify(await outcome.jsonValue()), `${Date.now() - started} ms`);
    await browser.close();
    await profile.remove();
  } else {
    const page = await launchFirefox();
    await page.goto(`${server.url}/index.html`);
    await page.waitFor(() => document.body.dataset.ready === 'true');
    await page.evaluate(watchWorker);
    await steps.open(
      (fn, arg) => page.evaluate(fn, [arg]),
      (selector, path) => page.setInputFiles(selector, [path]),
    );
    const outcome = await page.waitFor(steps.settled, [ids], { timeout: 30 * 60_000 });
    console.log(name, JSON.stringify(outcome), `${Date.now() - started} ms`);
    await page.close();
  }
} finally {
  await server.close();
}
