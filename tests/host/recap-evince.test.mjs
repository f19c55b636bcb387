// The recap's link as a reader of the PDF meets it: a vault created in the
// app, its recap saved, the recap opened in a real PDF viewer (evince, under
// openbox) and its link clicked with the mouse where the PDF's link
// annotation lies. The desktop hands the share link to the installed Velmora
// (its desktop entry claims velmora: links); that start hands it to the
// running app, the profile's owner, which shows the vault's password dialog
// in a new window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, waitFor } from './support/host.mjs';
import { startAppHost, pageSteps } from './support/app-page.mjs';
import { installPrefix, installedDesktopEnv, run, waitForPaintedPage } from './support/desktop.mjs';
import { startWindowManager } from './support/drag.mjs';

let wm;
let install;
let user;
let host;
let viewer;
before(async () => {
  wm = await startWindowManager();
  install = await installPrefix();
  await run('update-mime-database', [join(install.share, 'mime')]);
  await run('update-desktop-database', [join(install.share, 'applications')]);
  user = await makeUser();
  host = await startAppHost(user, { english: true });
});
after(async () => {
  if (viewer && viewer.exitCode === null) viewer.kill('SIGTERM');
  await host?.close();
  wm?.stop();
  await install?.remove();
  await user?.remove();
});

const { inPage, click } = pageSteps(() => host);
const xdo = (...args) => run('xdotool', args.map(String));

// The page's size and the link annotations' rectangles and targets, in PDF
// points from the page's lower left corner.
function pdfLinks(pdf) {
  const box = /\/MediaBox \[([^\]]+)\]/.exec(pdf)[1].trim().split(/\s+/).map(Number);
  const links = [...pdf.matchAll(/<<[^>]*?\/Subtype \/Link[\s\S]*?\/Rect \[([^\]]+)\][\s\S]*?\/URI \(([^)]*)\)/g)].map(
    (m) => ({ rect: m[1].trim().split(/\s+/).map(Number), uri: m[2] }),
  );
  return { width: box[2] - box[0], height: box[3] - box[1], links };
}

async function makeRecap() {
  await click('.win-nav__item[data-view="create"]');
  await host.eval(`
    const input = document.getElementById('fileInput');
    const data = new DataTransfer();
    data.items.add(new File(['read from a PDF'], 'notes.txt', { type: 'text/plain' }));
    input.files = data.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    document.getElementById('password').value = 'evince-pass-3';
    document.getElementById('confirmPassword').value = 'evince-pass-3';
    document.getElementById('createVaultBtn').click();`);
  await inPage("!document.getElementById('downloadRecapPdfBtn2').disabled");
  const link = await host.eval("return document.getElementById('shareLink').href");
  const folder = join(user.root, 'Recaps');
  await mkdir(folder);
  const file = join(folder, 'notes-recap.pdf');
  const asked = host.events.length;
  await click('.win-nav__item[data-view="pdf"]');
  await click('#downloadRecapPdfBtn2');
  await host.event((e) => host.events.indexOf(e) >= asked && e.event === 'save-dialog', 'the recap save dialog');
  await host.request('save-answer', { path: file });
  await waitFor(
    () =>
      readFile(file).then(
        (b) => b.length > 0 && b.includes('%%EOF'),
        () => false,
      ),
    'the recap',
  );
  return { link, file };
}

test("a click on the recap's link in evince opens the vault's password dialog in the running app", async () => {
  const { link, file } = await makeRecap();
  const pdf = pdfLinks((await readFile(file)).toString('latin1'));
  assert.deepEqual(
    pdf.links.map((l) => l.uri),
    [link],
  );
  const [x1, y1, x2, y2] = pdf.links[0].rect;

  // Presentation mode: the page alone, scaled to fit the screen and centred.
  viewer = spawn('evince', ['--presentation', file], {
    env: installedDesktopEnv(user, install),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  viewer.stderr.on('data', (chunk) => {
    said += chunk;
  });
  const id = await waitFor(async () => {
    const { stdout } = await xdo('search', '--onlyvisible', '--pid', viewer.pid).catch(() => ({ stdout: '' }));
    return stdout.trim().split('\n').filter(Boolean).pop();
  }, 'the evince window');
  const screen = (await xdo('getdisplaygeometry')).stdout.trim().split(' ').map(Number);
  const scale = Math.min(screen[0] / pdf.width, screen[1] / pdf.height);
  const left = (screen[0] - pdf.width * scale) / 2;
  const top = (screen[1] - pdf.height * scale) / 2;
  const point = [Math.round(left + ((x1 + x2) / 2) * scale), Math.round(top + (pdf.height - (y1 + y2) / 2) * scale)];
  await waitFor(async () => {
    const { stdout } = await xdo('getwindowgeometry', id);
    return stdout.includes(`Geometry: ${screen[0]}x${screen[1]}`);
  }, 'evince full screen');

  // The page drawn (no longer all black) before the click; a click evince
  // takes before it knows the page's links does nothing, so a user clicks
  // again.
  await waitForPaintedPage(id, 'recap-evince');
  const before = host.events.length;
  const newWindow = (e) => host.events.indexOf(e) >= before && e.event === 'loaded' && e.window === 1;
  await xdo('mousemove', '--sync', ...point);
  const opened = await waitFor(
    async () => {
      await xdo('click', 1);
      return host.event(newWindow, 'a new window', 5_000).catch(() => null);
    },
    'a new window of the running app',
    60_000,
    0,
  ).catch((error) => {
    throw new Error(`${error.message}\nevince said: ${said}`);
  });
  assert.equal(opened.uri, link);
  await waitFor(
    () => host.eval("return Boolean(document.getElementById('modalPasswordInput'))", 1).catch(() => false),
    'the password dialog',
  );
  assert.equal(await host.eval("return document.querySelector('.win-modal__text').textContent", 1), 'Vault: notes.txt');
});
