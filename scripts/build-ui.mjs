// Builds the one self-contained UI document: build/ui/index.html.
// Markup comes from src/index.html; the application script (ui/main.js and
// everything it imports) and its style sheets are bundled with esbuild; the
// jsPDF UMD script and the Inter font are inlined so the page never makes a
// network request.
import { build } from 'esbuild';
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(process.argv[2] ?? join(root, 'build', 'ui'));
const FONT_WEIGHTS = [400, 500, 600, 700];
const FONT_SUBSETS = ['latin-ext', 'latin'];
// DejaVu Sans (Debian's fonts-dejavu-core) for PDF recap values that Helvetica's
// encoding cannot print (Greek, Cyrillic, ...); inlined as an inert Base64 block.
const PDF_FONT_DIR = '/usr/share/fonts/truetype/dejavu';
const PDF_FONTS = { pdfFontRegular: 'DejaVuSans.ttf' };

async function fontFaces() {
  const dir = join(root, 'node_modules', '@fontsource', 'inter');
  const blocks = [];
  for (const weight of FONT_WEIGHTS) {
    for (const subset of FONT_SUBSETS) {
      let css = await readFile(join(dir, `${subset}-${weight}.css`), 'utf8');
      css = css.replace(/,\s*url\(\.\/files\/[^)]+\.woff\) format\('woff'\)/g, '');
      const files = [...css.matchAll(/url\(\.\/files\/([^)]+\.woff2)\)/g)].map((m) => m[1]);
      for (const file of files) {
        const data = (await readFile(join(dir, 'files', file))).toString('base64');
        css = css.replace(`url(./files/${file})`, `url(data:font/woff2;base64,${data})`);
      }
      blocks.push(css.trim());
    }
  }
  return blocks.join('\n');
}

// Text placed inside <script> or <style> must not close the element early.
const inlineSafe = (text, tag) => text.replace(new RegExp(`</${tag}`, 'gi'), `<\\/${tag}`);

async function main() {
  const result = await build({
    entryPoints: [join(root, 'ui', 'main.js')],
    bundle: true,
    format: 'iife',
    target: ['chrome120', 'safari17'],
    minify: true,
    legalComments: 'none',
    charset: 'utf8',
    write: false,
    outdir: outDir,
    logLevel: 'warning',
  });
  const js = result.outputFiles.find((f) => f.path.endsWith('.js'))?.text ?? '';
  const css = result.outputFiles.find((f) => f.path.endsWith('.css'))?.text ?? '';
  const jspdf = await readFile(join(root, 'node_modules', 'jspdf', 'dist', 'jspdf.umd.min.js'), 'utf8');
  const html = await readFile(join(root, 'src', 'index.html'), 'utf8');
  let pdfFonts = '';
  for (const [id, file] of Object.entries(PDF_FONTS)) {
    const data = (await readFile(join(PDF_FONT_DIR, file))).toString('base64');
    pdfFonts += `<script type="application/octet-stream" id="${id}">${data}</script>\n`;
  }

  const styles = `<style>\n${inlineSafe(await fontFaces(), 'style')}\n${inlineSafe(css, 'style')}</style>`;
  const scripts =
    pdfFonts +
    `<script>${inlineSafe(jspdf, 'script')}</script>\n` +
    `<script>${inlineSafe(js, 'script')}</script>`;
  for (const marker of ['<!-- @styles -->', '<!-- @scripts -->']) {
    if (!html.includes(marker)) throw new Error(`src/index.html lacks the marker ${marker}`);
  }
  const page = html.replace('<!-- @styles -->', () => styles).replace('<!-- @scripts -->', () => scripts);
  await mkdir(outDir, { recursive: true });
  await writeFile(join(outDir, 'index.html'), page);
}

main().catch((err) => {
  console.error(err.message ?? err);
  process.exit(1);
});
