// The page in the real host (WebKitGTK under Xvfb) as keyboard, pointer and
// assistive-technology users meet it: a create-and-open journey by keys sent
// to the window, what AT-SPI reads, every view reached by pointer at the
// 800 x 600 the window opens with, both themes at 800 and 1280 px wide
// (screenshots kept in tests/artifacts/), and CJK names drawn with real glyphs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, startTestHost, waitFor, ROOT } from './support/host.mjs';
import { startPage, inPage, keyboardOf, xdotool } from './support/keyboard.mjs';

const run = promisify(execFile);
const ARTIFACTS = join(ROOT, 'tests', 'artifacts');

const fileChooserAnswered = async (host, before, path) => {
  await host.event((e) => host.events.indexOf(e) >= before && e.event === 'file-chooser', 'the file chooser');
  await host.request('file-chooser-answer', { paths: [path] });
};

test('create a vault from a chosen file and open it again, by keyboard alone', async () => {
  const user = await makeUser();
  const { host, id } = await startPage(user);
  const keys = await keyboardOf(host);
  try {
    const source = join(user.home, 'Łódź – résumé 日本.txt');
    await writeFile(source, 'sealed by keyboard');

    // Create: the browse button, the chooser, the passwords, Enter.
    await keys.tabTo('#dropzone .win-dropzone__browse');
    let before = host.events.length;
    await keys.press('Return');
    await fileChooserAnswered(host, before, source);
    await inPage(host, "document.getElementById('createFileName').textContent.startsWith('Łódź – résumé 日本.txt')");
    await keys.tabTo('#password');
    await keys.type('secret-pass');
    await keys.tabTo('#confirmPassword');
    await keys.type('secret-pass');
    // Enter creates; the host seals into the .vault chosen in the (scripted) save dialog.
    before = host.events.length;
    await keys.press('Return');
    await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog');
    const saved = join(user.home, 'keyboard.vault');
    await host.request('save-answer', { path: saved });
    await inPage(
      host,
      "document.getElementById('createStatus').textContent === 'Vault creato con successo.'",
      'the vault created',
    );
    await waitFor(() => readFile(saved, 'utf8').catch(() => null), 'the saved vault');

    // Download .vault saves a copy through the save dialog.
    await keys.tabTo('#downloadVaultBtn');
    before = host.events.length;
    await keys.press('Return');
    await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog');
    const copy = join(user.home, 'keyboard copy.vault');
    await host.request('save-answer', { path: copy });
    await waitFor(() => readFile(copy, 'utf8').catch(() => null), 'the copy');
    assert.equal(await readFile(copy, 'utf8'), await readFile(saved, 'utf8'));
    // The host confirms the save in a message box of its own; close it and
    // give the window back its focus, as its OK button would.
    await waitFor(async () => (await host.request('message-boxes')).length > 0, 'the message box');
    await host.request('dismiss-message-boxes');
    await xdotool('windowfocus', '--sync', id);

    // To the Open view through the compact view switcher of the 800 px window.
    await keys.tabTo('#viewMenuBtn', { back: true });
    await keys.press('Return');
    await inPage(
      host,
      'document.activeElement.matches(\'.win-view-menu__item[aria-current="page"]\')',
      'the switcher to take the focus',
    );
    await keys.press('Tab');
    await keys.press('Return');
    await inPage(host, "document.querySelector('.win-view.is-active').dataset.view === 'open'", 'the Open view');

    await keys.tabTo('#dropzoneOpen .win-dropzone__browse');
    before = host.events.length;
    await keys.press('space');
    await fileChooserAnswered(host, before, saved);
    await inPage(host, "!document.getElementById('openFileName').classList.contains('is-hidden')");
    await keys.tabTo('#unlockPassword');
    await keys.type('secret-pass');
    before = host.events.length;
    await keys.press('Return');
    await host.event((e) => host.events.indexOf(e) >= before && e.event === 'save-dialog', 'the save dialog');
    const recovered = join(user.home, 'recovered.txt');
    await host.request('save-answer', { path: recovered });
    await inPage(host, "document.getElementById('openStatus').classList.contains('is-success')", 'the vault opened');
    assert.equal(await readFile(recovered, 'utf8'), 'sealed by keyboard');
    assert.equal(await host.eval("return document.getElementById('openPreview').textContent"), 'sealed by keyboard');
  } finally {
    await host.close();
    await user.remove();
  }
});

// Names of the Create view's main controls as AT-SPI reports them: role and
// the translation key of the label.
const CREATE_CONTROLS = [
  ['heading', 'create.title'],
  ['push button', 'nav.views'],
  ['push button', 'create.dropBrowse'],
  ['password text', 'create.password'],
  ['password text', 'create.confirm'],
  ['toggle button', 'field.reveal'],
  ['slider', 'create.security'],
  ['panel', 'create.maxOpens'],
  ['toggle button', 'create.unlimited'],
  ['check box', 'create.saveToFm'],
  ['push button', 'create.button'],
];

// Each view and the translation key of its title.
const VIEW_TITLES = [
  ['open', 'open.title'],
  ['filemanager', 'fm.title'],
  ['pdf', 'pdf.title'],
  ['activity', 'activity.title'],
  ['create', 'create.title'],
];

test("from the desktop root, the window holds the Create view's controls by role and label, in the current language, and every view", async () => {
  const { TRANSLATIONS } = await import('../../ui/i18n/translations.js');
  const user = await makeUser();
  // Accessibility on, whatever the suite's environment turned off.
  const host = await startTestHost(user, { env: { GTK_A11Y: undefined, NO_AT_BRIDGE: undefined } });
  try {
    await inPage(host, "document.body.dataset.ready === 'true'", 'the page to be ready');
    const { pid } = host.events.find((e) => e.event === 'started');
    const readOnce = async () =>
      JSON.parse(
        (
          await run('/usr/bin/python3', [join(ROOT, 'tests', 'host', 'support', 'atspi-tree.py'), String(pid)], {
            maxBuffer: 1 << 26,
          })
        ).stdout,
      );
    // On a busy machine the reader's own registration with the accessibility
    // bus can time out before it reads anything; that is the reader's start,
    // not the window's answer, so it gets a second start.
    const read = () =>
      readOnce().catch((error) => {
        if (!/Couldn't (connect to|register with) accessibility bus/.test(String(error?.message))) throw error;
        return readOnce();
      });
    // The whole window as a screen reader walks it from the desktop root:
    // the page's controls must be under the host's frame.
    const windowTree = async () => {
      const { window: nodes } = await read();
      const frame = nodes.findIndex((n) => n.role === 'frame' && n.name === 'velmora');
      assert.ok(frame >= 0, "the host's window is on the desktop");
      const below = nodes.slice(frame + 1);
      const end = below.findIndex((n) => n.depth <= nodes[frame].depth);
      return end < 0 ? below : below.slice(0, end);
    };
    for (const lang of ['it', 'en']) {
      if (lang === 'en') {
        await host.eval("document.getElementById('langSwitch').click();");
        await inPage(host, "document.documentElement.lang === 'en'");
      }
      const page = await windowTree();
      assert.ok(
        page.some((n) => n.role === 'document web' && n.name === 'Velmora Desktop'),
        "the page's document is in the window's tree",
      );
      const missing = CREATE_CONTROLS.map(([role, key]) => [role, TRANSLATIONS[lang][key]]).filter(
        ([role, name]) => !page.some((n) => n.role === role && n.name === name),
      );
      assert.deepEqual(missing, [], `${lang}: controls AT-SPI does not name`);
      const chip = page.find((n) => n.role === 'toggle button' && n.name === TRANSLATIONS[lang]['create.unlimited']);
      assert.ok(chip.states.includes('pressed'), 'the chosen open limit reads as pressed');
    }
    // Every view, reached from the view switcher, shows its title to the reader.
    for (const [view, key] of VIEW_TITLES) {
      await host.eval(`document.querySelector('.win-nav__item[data-view="${view}"]').click();`);
      await inPage(host, `document.querySelector('.win-view.is-active')?.dataset.view === '${view}'`);
      const title = TRANSLATIONS.en[key];
      await waitFor(
        async () => (await windowTree()).some((n) => n.role === 'heading' && n.name === title),
        `the ${view} view's title in the window's tree`,
      );
    }
  } finally {
    await host.close();
    await user.remove();
  }
});

// Where the page's (0, 0) lies inside the window, found by moving the pointer.
async function pointerOf(host, id) {
  await host.eval(
    "window.__pointer = null; window.addEventListener('mousemove', (e) => { window.__pointer = [e.clientX, e.clientY]; }, true);",
  );
  await xdotool('mousemove', '--window', id, '200', '200');
  const [x, y] = await waitFor(() => host.eval('return window.__pointer'), 'the pointer in the page');
  const origin = [200 - x, 200 - y];
  return async function clickOn(selector) {
    const [cx, cy] =
      await host.eval(`const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return [box.x + box.width / 2, box.y + box.height / 2];`);
    await xdotool('mousemove', '--window', id, String(Math.round(origin[0] + cx)), String(Math.round(origin[1] + cy)));
    await xdotool('click', '1');
  };
}

test('at 800 x 600 every view and the search are reached by pointer', async () => {
  const user = await makeUser();
  const { host, id } = await startPage(user);
  try {
    assert.deepEqual(await host.eval('return [innerWidth, innerHeight]'), [800, 600]);
    assert.equal(
      await host.eval("return getComputedStyle(document.querySelector('.win-nav')).display"),
      'none',
      'the one-column layout',
    );
    const clickOn = await pointerOf(host, id);
    const menuOpen = "!document.getElementById('viewMenu').classList.contains('is-hidden')";
    for (const view of ['open', 'filemanager', 'pdf', 'activity', 'create']) {
      await clickOn('#viewMenuBtn');
      await inPage(host, menuOpen, 'the view switcher to open');
      await clickOn(`.win-view-menu__item[data-view="${view}"]`);
      await inPage(
        host,
        `document.querySelector('.win-view.is-active').dataset.view === '${view}'`,
        `the ${view} view`,
      );
      assert.equal(await host.eval(`return ${menuOpen}`), false, 'choosing a view closes the switcher');
    }
    await clickOn('#viewMenuBtn');
    await inPage(host, menuOpen);
    await clickOn('#viewMenuSearch');
    await xdotool('type', '--clearmodifiers', '--delay', '40', 'note');
    await inPage(
      host,
      "document.querySelector('.win-view.is-active').dataset.view === 'filemanager' && document.getElementById('fmSearch').value === 'note'",
      'the filtered File manager',
    );
    // A press elsewhere closes the switcher.
    await clickOn('.win-view.is-active .win-page-title');
    await inPage(host, `!(${menuOpen})`, 'the switcher to close');
  } finally {
    await host.close();
    await user.remove();
  }
});

test('both themes at 800 and 1280 px wide are drawn in full, names in other scripts with real glyphs', async () => {
  const user = await makeUser();
  const { host, id } = await startPage(user);
  try {
    await mkdir(ARTIFACTS, { recursive: true });
    // A file named in three scripts, as the Create view shows it once chosen.
    const name = 'Łódź – résumé 日本.txt';
    await host.eval(`localStorage.setItem('vault-lang', 'en');`);
    for (const theme of ['light', 'dark']) {
      // The old page is marked, so its own ready state and theme are never
      // taken for the new page's.
      await host.eval(
        `window.beforeReload = true; localStorage.setItem('vault-theme', '${theme}'); location.reload();`,
      );
      await inPage(
        host,
        `!window.beforeReload && document.body.dataset.ready === 'true' && document.documentElement.dataset.theme === '${theme}'`,
      );
      for (const width of [800, 1280]) {
        // The page at that width: a frame the toolkit draws around it (GTK 3's
        // client-side border without a compositor) comes on top.
        const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
        const outer = Number(/^WIDTH=(\d+)/m.exec(stdout)[1]);
        const edge = outer - (await host.eval('return innerWidth'));
        await xdotool('windowsize', '--sync', id, String(width + edge), width === 800 ? '600' : '800');
        await inPage(host, `innerWidth === ${width}`, `the window ${width} px wide`);
        const layout = await host.eval(
          `return ['.win-nav', '#viewMenuBtn', '.win-details'].map((s) => getComputedStyle(document.querySelector(s)).display !== 'none')`,
        );
        assert.deepEqual(layout, width === 800 ? [false, true, false] : [true, false, true], `${theme} ${width}`);
        const shot = join(ARTIFACTS, `a11y-host-${theme}-${width}.png`);
        await waitFor(async () => {
          await run('import', ['-window', id, shot]);
          return Number((await run('convert', [shot, '-format', '%[fx:standard_deviation]', 'info:'])).stdout) > 0.02;
        }, `the ${theme} page painted at ${width} px`);
      }
    }
    await host.eval(`document.getElementById('fileInput') && (() => {
      const data = new DataTransfer(); data.items.add(new File(['x'], ${JSON.stringify(name)}));
      const input = document.getElementById('fileInput'); input.files = data.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    })();`);
    assert.equal(await host.eval("return document.getElementById('createFileName').textContent"), `${name} · 0.0 KB`);
    // Drawn in the page's own font stack, 日 and 本 are glyphs of their own,
    // not the box every character without a font gets (U+0378 is unassigned).
    const drawn = await host.eval(`
      const canvas = document.createElement('canvas');
      canvas.width = 64; canvas.height = 64;
      const ctx = canvas.getContext('2d');
      ctx.font = '40px ' + getComputedStyle(document.getElementById('createFileName')).fontFamily;
      const draw = (ch) => { ctx.clearRect(0, 0, 64, 64); ctx.fillText(ch, 4, 48); return Array.from(ctx.getImageData(0, 0, 64, 64).data).join(''); };
      const box = draw('\\u0378');
      return { ri: draw('日') !== box, hon: draw('本') !== box, distinct: draw('日') !== draw('本') };`);
    assert.deepEqual(drawn, { ri: true, hon: true, distinct: true });
  } finally {
    await host.close();
    await user.remove();
  }
});
