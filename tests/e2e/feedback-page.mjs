// A test page with the application's markup and style sheets, whose script
// exposes the frame and feedback modules as window.modules instead of
// starting the application, so tests can call toasts, dialogs and menus
// directly.
import { build } from 'esbuild';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { ROOT } from '../support/browser.mjs';

const MODULES = {
  feedback: 'ui/feedback/index.js',
  frame: 'ui/frame/index.js',
  i18n: 'ui/i18n/i18n.js',
};

const safe = (text, tag) => text.replace(new RegExp(`</${tag}`, 'gi'), `<\\/${tag}`);

export async function feedbackPageRoutes() {
  const imports = Object.entries(MODULES)
    .map(([name, path]) => `import * as ${name} from ${JSON.stringify('./' + path)};`)
    .join('\n');
  const entry = `import './ui/main.css';\n${imports}\nwindow.modules = { ${Object.keys(MODULES).join(', ')} };\n`;
  const result = await build({
    stdin: { contents: entry, resolveDir: ROOT, sourcefile: 'feedback-page-entry.js', loader: 'js' },
    bundle: true,
    format: 'iife',
    write: false,
    outdir: join(ROOT, 'build-feedback-page'),
    logLevel: 'warning',
  });
  const js = result.outputFiles.find((f) => f.path.endsWith('.js')).text;
  const css = result.outputFiles.find((f) => f.path.endsWith('.css'))?.text ?? '';
  const markup = await readFile(join(ROOT, 'src', 'index.html'), 'utf8');
  const body = markup
    .replace('<!-- @styles -->', () => `<style>${safe(css, 'style')}</style>`)
    .replace('<!-- @scripts -->', () => `<script>${safe(js, 'script')}</script>`);
  return { '/feedback.html': { type: 'text/html; charset=utf-8', body } };
}
