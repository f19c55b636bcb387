// A first start follows the desktop: its language (LANG, it or en, else
// Italian) and its colour scheme (GTK's dark preference, GNOME's
// color-scheme), until the user picks; a stored choice always wins. The
// page tells the host its language, and the host's own words follow it
// (--help, which reads it from the profile before any page).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { makeUser, startTestHost, waitFor, PRODUCT_HOST, ROOT } from './support/host.mjs';

const run = promisify(execFile);
const ready = "document.body.dataset.ready === 'true'";

async function firstStart(user, env) {
  const host = await startTestHost(user, { env });
  await waitFor(() => host.eval(`return ${ready}`).catch(() => false), 'the page to be ready');
  return host;
}

const shown = (host) =>
  host.eval(`return {
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    title: document.querySelector('.win-view.is-active h1, .win-view.is-active .win-page-title')?.textContent ?? '',
  }`);

async function shot(host, name) {
  const artifacts = join(ROOT, 'tests', 'artifacts');
  await mkdir(artifacts, { recursive: true });
  await run('import', ['-window', 'root', join(artifacts, `${name}.png`)]);
}

test('LANG=en_US.UTF-8: the first start is English, and the host keeps the language for --help', async () => {
  const user = await makeUser();
  const host = await firstStart(user, { LANG: 'en_US.UTF-8' });
  try {
    assert.deepEqual(await shown(host), { lang: 'en', theme: 'light', title: 'Create a vault' });
    await shot(host, 'first-start-english');
    const settings = join(user.data, 'com.tarnwick.velmora', 'settings.json');
    await waitFor(
      async () => JSON.parse(await readFile(settings, 'utf8').catch(() => '{}')).interfaceLanguage === 'en',
      'the language kept in the profile',
    );
    // Switched to Italian by the user: kept, and the host's words follow.
    await host.eval("document.getElementById('langSwitch').click();");
    await waitFor(
      async () => JSON.parse(await readFile(settings, 'utf8')).interfaceLanguage === 'it',
      'the switch reported',
    );
    const help = await run(PRODUCT_HOST, ['--help'], { env: { ...user.env, LANG: 'en_US.UTF-8' } });
    assert.match(help.stdout, /^Uso: velmora /);
  } finally {
    await host.close();
    await user.remove();
  }
  // Without a profile, --help speaks the desktop's language.
  const fresh = await makeUser();
  try {
    for (const [lang, start] of [
      ['en_US.UTF-8', /^Usage: velmora /],
      ['it_IT.UTF-8', /^Uso: velmora /],
      ['C.UTF-8', /^Uso: velmora /],
    ]) {
      const { stdout } = await run(PRODUCT_HOST, ['--help'], { env: { ...fresh.env, LANG: lang } });
      assert.match(stdout, start, lang);
    }
  } finally {
    await fresh.remove();
  }
});

test("the desktop's dark preference: GTK's setting and GNOME's color-scheme each start the page dark", async () => {
  const cases = [
    {
      what: 'gtk-application-prefer-dark-theme',
      // Each GTK reads its own folder: GTK 3 gtk-3.0/, GTK 4 gtk-4.0/.
      files: [
        ['gtk-3.0', 'settings.ini'],
        ['gtk-4.0', 'settings.ini'],
      ],
      text: '[Settings]\ngtk-application-prefer-dark-theme=1\n',
      env: {},
    },
    {
      what: 'org.gnome.desktop.interface color-scheme',
      files: [['glib-2.0', 'settings', 'keyfile']],
      text: "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n",
      env: { GSETTINGS_BACKEND: 'keyfile' },
    },
  ];
  for (const c of cases) {
    const user = await makeUser();
    for (const file of c.files) {
      await mkdir(join(user.config, ...file.slice(0, -1)), { recursive: true });
      await writeFile(join(user.config, ...file), c.text);
    }
    const host = await firstStart(user, c.env);
    try {
      assert.deepEqual(await shown(host), { lang: 'it', theme: 'dark', title: 'Crea un vault' }, c.what);
      if (c.env.GSETTINGS_BACKEND) await shot(host, 'first-start-dark');
      // The user's pick is stored and wins over the desktop at the next start.
      await host.eval("document.getElementById('themeToggle').click(); localStorage.setItem('vault-lang', 'en');");
      await waitFor(async () => (await shown(host)).theme === 'light', 'the light theme picked');
      await host.eval('location.reload()');
      await waitFor(async () => (await shown(host).catch(() => ({}))).lang === 'en', 'the reloaded page');
      assert.deepEqual(await shown(host), { lang: 'en', theme: 'light', title: 'Create a vault' }, c.what);
    } finally {
      await host.close();
      await user.remove();
    }
  }
});
