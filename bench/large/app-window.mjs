// One desktop window on a throwaway profile, driven as a user would: a test
// host's page, its scripted file chooser and save dialog. Create seals a
// chosen file into the .vault chosen in the save dialog, Open opens that
// .vault into the file chosen there; each job is timed from the click to the
// status line, with the process tree's peak memory and CPU seconds and the
// longest gap of a 10 ms timer in the page.
import path from 'node:path';
import { makeUser, startTestHost, waitFor, fillFieldsScript } from '../../tests/host/support/host.mjs';
import { PASSWORD, flush } from './contenders.mjs';
import { watchTree } from './process-tree.mjs';
import { traceCollectScript, traceInstallScript, traceLines } from './page-trace.mjs';

const JOB_TIMEOUT_MS = 60 * 60 * 1000;
const poll = (check, what, timeout = JOB_TIMEOUT_MS) => waitFor(check, what, timeout);

// `binary`: a test host (the default, build/velmora-test-host); `traceMs`: the
// bound in ms above which the page's timer gaps are kept with what ran
// meanwhile (page-trace.mjs), printed when `printTrace` is set.
export class AppWindow {
  static async start({ binary, traceMs = 40, printTrace = false } = {}) {
    const user = await makeUser();
    const host = await startTestHost(user, binary ? { binary } : undefined);
    await poll(() => host.eval("return document.body.dataset.ready === 'true'").catch(() => false), 'the page');
    return new AppWindow(user, host, { traceMs, printTrace });
  }

  constructor(user, host, { traceMs, printTrace }) {
    this.user = user;
    this.host = host;
    this.traceMs = traceMs;
    this.printTrace = printTrace;
  }

  eval(body) {
    return this.host.eval(body);
  }

  async close() {
    await this.host.close();
    await this.user.remove();
  }

  get tree() {
    return { pid: this.host.proc.child.pid };
  }

  async view(name) {
    await this.eval(`document.querySelector('.win-nav__item[data-view="${name}"]').click();`);
  }

  // Clicks `selector` and answers the dialog it raises (`event`) with `answer`.
  async answer(selector, event, op, answer) {
    const before = this.host.events.length;
    await this.eval(`document.querySelector(${JSON.stringify(selector)}).click();`);
    await this.host
      .event((e) => this.host.events.indexOf(e) >= before && e.event === event, event)
      .catch(async (error) => {
        const state = await this.eval(
          "return [...document.querySelectorAll('.win-status-line, [id$=Status]')].map((n) => n.id + ': ' + n.textContent).join(' | ')",
        ).catch(() => '');
        throw new Error(`${error.message}\npage: ${state}`);
      });
    await this.host.request(op, answer);
  }

  async choose(zoneId, inputId, file) {
    await this.answer(`#${zoneId}`, 'file-chooser', 'file-chooser-answer', { paths: [file] });
    await poll(
      () =>
        this.eval(
          `return document.getElementById(${JSON.stringify(inputId)}).files[0]?.name === ${JSON.stringify(path.basename(file))}`,
        ),
      `${file} chosen`,
      60_000,
    );
  }

  async type(fields) {
    await this.eval(fillFieldsScript(fields));
  }

  // Clicks the job's button, answers the save dialog with `target` and waits
  // for the status line to settle; the page's timer and the process tree are
  // watched meanwhile.
  async job(buttonId, statusId, target) {
    await this.eval(`document.getElementById(${JSON.stringify(statusId)}).className = '';`);
    await this.eval(traceInstallScript(this.traceMs));
    const tree = await watchTree(this.tree);
    const start = performance.now();
    await this.answer(`#${buttonId}`, 'save-dialog', 'save-answer', { path: target });
    const status = `document.getElementById(${JSON.stringify(statusId)})`;
    await poll(
      () => this.eval(`return ${status}.classList.contains('is-success') || ${status}.classList.contains('is-error')`),
      `${statusId} to settle`,
    );
    const seconds = (performance.now() - start) / 1000;
    const { peak, cpu, user } = await tree.stop();
    const trace = await this.eval(traceCollectScript());
    const line = await this.eval(`return ${status}.textContent`);
    const ok = await this.eval(`return ${status}.classList.contains('is-success')`);
    if (!ok) throw new Error(`${buttonId}: ${line}`);
    if (this.printTrace) for (const text of traceLines(trace, buttonId)) console.log(text);
    return { seconds, peak, cpu, user, maxGap: trace.maxGap, line };
  }

  // The same timer in the idle page over `ms`: what the machine's load alone
  // makes of its gaps, the reference for the stalls of the jobs.
  async idleGap(ms) {
    return this.eval(`return new Promise((resolve) => {
      let maxGap = 0;
      let last = performance.now();
      const timer = setInterval(() => {
        const now = performance.now();
        maxGap = Math.max(maxGap, now - last);
        last = now;
      }, 10);
      setTimeout(() => { clearInterval(timer); resolve(maxGap); }, ${ms});
    })`);
  }

  // Seals `input` with the box ticked into `vault`; the job and the kept vault's id.
  async sealKept(input, vault) {
    await this.view('create');
    await this.choose('dropzone', 'fileInput', input);
    await this.type({ password: PASSWORD, confirmPassword: PASSWORD, saveToFileManager: true });
    const earlier = await this.eval("return document.getElementById('shareLinkAside').textContent");
    const seal = await this.job('createVaultBtn', 'createStatus', vault);
    seal.flush = timedFlush(vault);
    if (/File manager/.test(seal.line)) throw new Error(`not kept: ${seal.line}`);
    const link = await this.eval("return document.getElementById('shareLinkAside').textContent");
    if (link === earlier) throw new Error('the seal made no new vault');
    return { seal, id: new URL(link).searchParams.get('v') };
  }

  // Opens the kept vault `id` from its File manager card into `output`: from
  // the password's confirm to the recovered file placed.
  async openKept(id, output) {
    await this.view('filemanager');
    const card = `#fmGrid [data-id="${id}"]`;
    await poll(() => this.eval(`return Boolean(document.querySelector('${card} [data-action="open"]'))`), 'the card');
    await this.eval(`document.querySelector('${card} [data-action="open"]').click();`);
    await poll(() => this.eval("return Boolean(document.getElementById('modalPasswordInput'))"), 'the password dialog');
    await this.eval(`document.getElementById('modalPasswordInput').value = ${JSON.stringify(PASSWORD)};`);
    await this.eval("document.querySelectorAll('#toastRoot .win-toast').forEach((t) => t.remove());");
    const tree = await watchTree(this.tree);
    const start = performance.now();
    await this.answer('#modalConfirmBtn', 'save-dialog', 'save-answer', { path: output });
    await poll(
      () =>
        this.eval(
          "return [...document.querySelectorAll('#toastRoot .win-toast')].some((t) => t.classList.contains('is-success'))",
        ),
      'the open from the library',
    );
    const seconds = (performance.now() - start) / 1000;
    const { peak, cpu } = await tree.stop();
    return { seconds, peak, cpu, maxGap: 0, flush: timedFlush(output) };
  }

  // Deletes the kept vault `id` (its library file goes with it).
  async deleteKept(id) {
    await this.view('filemanager');
    await this.eval(`document.querySelector('#fmGrid [data-id="${id}"] [data-action="delete"]').click();`);
    await poll(() => this.eval("return Boolean(document.getElementById('modalConfirmBtn'))"), 'the confirm');
    await this.eval("document.getElementById('modalConfirmBtn').click();");
    await poll(() => this.eval(`return !document.querySelector('#fmGrid [data-id="${id}"]')`), 'the card gone');
  }

  async sealAndOpen(input, dir, store) {
    const vault = path.join(dir, 'host.vault');
    const output = path.join(dir, 'host.out');
    await this.view('create');
    await this.choose('dropzone', 'fileInput', input);
    await this.type({ password: PASSWORD, confirmPassword: PASSWORD, saveToFileManager: store });
    const seal = await this.job('createVaultBtn', 'createStatus', vault);
    seal.flush = timedFlush(vault);
    await this.view('open');
    await this.choose('dropzoneOpen', 'vaultInput', vault);
    await this.type({ unlockPassword: PASSWORD, openSaveToFileManager: store });
    const open = await this.job('openVaultBtn', 'openStatus', output);
    open.flush = timedFlush(output);
    return { seal, open, vault, output };
  }
}

export function timedFlush(file) {
  const started = performance.now();
  flush(file);
  return (performance.now() - started) / 1000;
}
