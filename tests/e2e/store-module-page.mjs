// A test page that carries the persistence and localisation modules alone
// (bundled with esbuild, exposed as window.modules), optionally inside the
// application's real markup, so they can be driven before or apart from the
// full application script. The store gives whole records back with the
// ciphertext as a Blob of its text; `window.modules.vaultStore` here gives it
// back as the string it stands for, so tests compare records as written
// (`window.modules.storeAsIs` is the module itself).
import { build } from 'esbuild';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { ROOT } from '../support/browser.mjs';

const MODULES = {
  vaultStore: 'store/vault-store.js',
  preferences: 'store/preferences.js',
  activityStore: 'store/activity-store.js',
  i18n: 'ui/i18n/i18n.js',
  format: 'ui/i18n/format.js',
  translations: 'ui/i18n/translations.js',
  activity: 'ui/activity/activity.js',
  activityLog: 'ui/workflow/workflow-frame.js',
};

const AS_WRITTEN = `
const asWritten = async (record) => {
  if (!(record?.ciphertext instanceof Blob)) return record;
  const text = JSON.parse('"' + (await record.ciphertext.text()) + '"');
  return Object.fromEntries(Object.entries(record).map(([k, v]) => [k, k === 'ciphertext' ? text : v]));
};
const asWrittenStore = {
  ...vaultStore,
  dbGet: async (...args) => asWritten(await vaultStore.dbGet(...args)),
  dbGetAll: async (...args) => Promise.all((await vaultStore.dbGetAll(...args)).map(asWritten)),
  dbUpdate: async (...args) => asWritten(await vaultStore.dbUpdate(...args)),
};`;

async function bundleModules() {
  const imports = Object.entries(MODULES)
    .map(([name, path]) => `import * as ${name} from ${JSON.stringify('./' + path)};`)
    .join('\n');
  const names = Object.keys(MODULES).filter((name) => name !== 'vaultStore');
  const entry = `${imports}\n${AS_WRITTEN}\nwindow.modules = { ${names.join(', ')}, vaultStore: asWrittenStore, storeAsIs: vaultStore };\n`;
  const result = await build({
    stdin: { contents: entry, resolveDir: ROOT, sourcefile: 'module-page-entry.js' },
    bundle: true,
    format: 'iife',
    write: false,
    outdir: join(ROOT, 'build-module-page'),
    logLevel: 'warning',
  });
  const js = result.outputFiles.find((f) => f.path.endsWith('.js')).text;
  const css = result.outputFiles.find((f) => f.path.endsWith('.css'))?.text ?? '';
  return { js, css };
}

const safe = (text, tag) => text.replace(new RegExp(`</${tag}`, 'gi'), `<\\/${tag}`);

// { '/modules.html': ..., '/modules-in-app.html': ... } routes for startServer.
// The second page is the application's markup with the modules in place of
// the application script.
export async function modulePageRoutes() {
  const { js, css } = await bundleModules();
  const script = `<script>${safe(js, 'script')}</script>`;
  const style = `<style>${safe(css, 'style')}</style>`;
  const blank = `<!DOCTYPE html><html lang="it"><head><meta charset="UTF-8">${style}</head><body>${script}</body></html>`;
  const markup = await readFile(join(ROOT, 'src', 'index.html'), 'utf8');
  const inApp = markup.replace('<!-- @styles -->', () => style).replace('<!-- @scripts -->', () => script);
  const html = (body) => ({ type: 'text/html; charset=utf-8', body });
  return { '/modules.html': html(blank), '/modules-in-app.html': html(inApp) };
}
