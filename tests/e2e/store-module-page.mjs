// A test page that carries the persistence and localisation modules alone
// (bundled with esbuild, exposed as window.modules), optionally inside the
// application's real markup, so they can be driven before or apart from the
// full application script.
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
  activityLog: 'ui/workflow/log-activity.js',
};

async function bundleModules() {
  const imports = Object.entries(MODULES)
    .map(([name, path]) => `import * as ${name} from ${JSON.stringify('./' + path)};`)
    .join('\n');
  const entry = `${imports}\nwindow.modules = { ${Object.keys(MODULES).join(', ')} };\n`;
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
