// Builds the one self-contained UI document: build/ui/index.html.
// Markup comes from src/index.html; the application script (ui/main.js and
// everything it imports) and its style sheets are bundled with esbuild; the
// jsPDF UMD script and the Inter font are inlined so the page never makes a
// network request; jsPDF and the PDF fallback font are inert text blocks that
// the recap evaluates or decodes only when a PDF is drawn.
import { build } from 'esbuild';
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(process.argv[2] ?? join(root, 'build', 'ui'));
const FONT_WEIGHTS = [400, 500, 600, 700];
const FONT_SUBSETS = ['latin-ext', 'latin'];
// DejaVu Sans (Debian's fonts-dejavu-core) for PDF recap values that Helvetica's
// encoding cannot print (Greek, Cyrillic, ...); inlined as an inert block of
// gzip-compressed Base64.
const PDF_FONT_DIR = '/usr/share/fonts/truetype/dejavu';
const PDF_FONTS = { pdfFontRegular: 'DejaVuSans.ttf' };

// The weight files carry each subset's unicode-range, so a face is decoded
// only when the page shows one of its characters (latin at start; latin-ext
// only for names that need it).
async function fontFaces() {
  const dir = join(root, 'node_modules', '@fontsource', 'inter');
  const blocks = [];
  for (const weight of FONT_WEIGHTS) {
    const sheet = await readFile(join(dir, `${weight}.css`), 'utf8');
    for (const subset of FONT_SUBSETS) {
      const name = `inter-${subset}-${weight}-normal`;
      const match = sheet.match(new RegExp(`/\\* ${name} \\*/\\s*@font-face\\s*{[^}]*}`));
      if (!match) throw new Error(`@fontsource/inter has no face ${name}`);
      let css = match[0].replace(/,\s*url\(\.\/files\/[^)]+\.woff\) format\('woff'\)/g, '');
      if (!/unicode-range:/.test(css)) throw new Error(`${name} has no unicode-range`);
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
    // gzip halves the block; the page unpacks it with DecompressionStream.
    const data = gzipSync(await readFile(join(PDF_FONT_DIR, file)), { level: 9 }).toString('base64');
    pdfFonts += `<script type="application/octet-stream" id="${id}" data-encoding="gzip">${data}</script>\n`;
  }

  const styles = `<style>\n${inlineSafe(await fontFaces(), 'style')}\n${inlineSafe(css, 'style')}</style>`;
  const scripts =
    pdfFonts +
    // jsPDF stays inert until the first PDF is drawn (ui/recap/pdf-library.js).
    `<script type="text/plain" id="jspdfSource">${inlineSafe(jspdf, 'script')}</script>\n` +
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
