// What the save-out benchmark installs in the application page of the test
// host: timestamps of the bridge's calls (seen at the page's fetch, which
// the bridge looks up at call time), a waiter on the page's own DOM, and the
// steps that drive the Create and Open views as a user would.
export const INSTALL_PROBES = () => {
  const now = () => performance.timeOrigin + performance.now();
  const probes = { now, ipc: [], lastWriteBody: null };
  const pageFetch = window.fetch;
  window.fetch = function probedFetch(input, init) {
    const match = /__ipc\/([^?]+)$/.exec(String(input));
    if (!match) return pageFetch.call(this, input, init);
    const entry = { command: decodeURIComponent(match[1]), start: now() };
    if (entry.command === 'fs.write_file') probes.lastWriteBody = init.body;
    probes.ipc.push(entry);
    const answer = pageFetch.call(this, input, init);
    answer.then(
      () => {
        entry.answered = now();
      },
      () => {
        entry.answered = now();
      },
    );
    return answer;
  };
  // Resolves with the moment `check` first holds, watched on every DOM change.
  probes.when = (check) =>
    new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (check()) {
          observer.disconnect();
          resolve(now());
        }
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      if (check()) {
        observer.disconnect();
        resolve(now());
      }
    });
  probes.hex = async (data) =>
    [...new Uint8Array(await crypto.subtle.digest('SHA-256', data))]
      .map((b) => b.toString(16).padStart(2, '0'))
      .join('');
  probes.setFile = (inputId, file) => {
    const input = document.getElementById(inputId);
    const transfer = new DataTransfer();
    transfer.items.add(file);
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  probes.type = (id, text) => {
    const field = document.getElementById(id);
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // Presses a workflow button; resolves when its status line shows the outcome.
  // With the bridge's calls made meanwhile (the host's save dialog and job among them).
  probes.press = async (buttonId, statusId) => {
    const line = document.getElementById(statusId);
    const settled = () => /is-(success|error)/.test(line.className) && !document.getElementById(buttonId).disabled;
    line.className = 'win-status';
    const from = probes.ipc.length;
    const done = probes.when(settled);
    const start = now();
    document.getElementById(buttonId).click();
    const end = await done;
    return {
      start,
      end,
      ms: end - start,
      ok: line.classList.contains('is-success'),
      text: line.textContent,
      calls: probes.ipc.slice(from),
    };
  };
  // Presses a save button; resolves when its toast is shown.
  probes.save = async (buttonId) => {
    const root = document.getElementById('toastRoot');
    root.replaceChildren();
    const from = probes.ipc.length;
    const done = probes.when(() => root.children.length > 0);
    const start = now();
    document.getElementById(buttonId).click();
    const end = await done;
    const toast = root.textContent;
    const sent =
      probes.lastWriteBody && probes.ipc.slice(from).some((c) => c.command === 'fs.write_file')
        ? await probes.hex(probes.lastWriteBody)
        : null;
    probes.lastWriteBody = null;
    return { start, end, toast, calls: probes.ipc.slice(from), sent };
  };
  window.__saveoutBench = probes;
  return true;
};

// Opens a drop zone's picker, as a click on the zone does; the benchmark
// answers the host's file chooser with a file on disk.
export const CLICK_ZONE = (zoneId) => {
  document.getElementById(zoneId).click();
  return true;
};

export const CHOSEN_NAME = (inputId) => document.getElementById(inputId).files[0]?.name ?? null;

// Create vault with the picked file.
export const CREATE_STEP = async ({ password, store }) => {
  const probes = window.__saveoutBench;
  probes.type('password', password);
  probes.type('confirmPassword', password);
  document.getElementById('saveToFileManager').checked = store;
  return probes.press('createVaultBtn', 'createStatus');
};

// Open vault with the picked .vault file.
export const OPEN_STEP = async ({ password, store }) => {
  const probes = window.__saveoutBench;
  probes.type('unlockPassword', password);
  document.getElementById('openSaveToFileManager').checked = store;
  return probes.press('openVaultBtn', 'openStatus');
};

export const SAVE_STEP = (buttonId) => window.__saveoutBench.save(buttonId);
