// Builds the one self-contained UI document: build/ui/index.html.
// Markup comes from src/index.html; the application script (ui/main.js and
// everything it imports) and its style sheets are bundled with esbuild; the
// jsPDF UMD script and the Inter font are inlined so the page never makes a
// network request; the Inter faces are an inert JSON block of woff2 bytes that
// a small head script registers with the page; jsPDF and the PDF fallback font are inert text blocks that
// the recap evaluates or decodes only when a PDF is drawn.
import { build } from 'esbuild';
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { markupParsedScript } from '../ui/start-signal.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(process.argv[2] ?? join(root, 'build', 'ui'));
const FONT_WEIGHTS = [400, 500, 600, 700];
const FONT_SUBSETS = ['latin-ext', 'latin'];
// DejaVu Sans (Debian's fonts-dejavu-core) for PDF recap values that Helvetica's
// encoding cannot print (Greek, Cyrillic, ...); inlined as an inert block of
// gzip-compressed Base64.
const PDF_FONT_DIR = '/usr/share/fonts/truetype/dejavu';
const PDF_FONTS = { pdfFontRegular: 'DejaVuSans.ttf' };

// Every face of the four weights, with its subset's unicode-range and its woff2
// bytes. Latin is what the interface itself is written in, so those faces are
// built at start; latin-ext waits until the page has loaded
// (ui/fonts/embedded-fonts.js).
async function fontFaces() {
  const dir = join(root, 'node_modules', '@fontsource', 'inter');
  const faces = [];
  for (const weight of FONT_WEIGHTS) {
    const sheet = await readFile(join(dir, `${weight}.css`), 'utf8');
    for (const subset of FONT_SUBSETS) {
      const name = `inter-${subset}-${weight}-normal`;
      const rule = sheet.match(new RegExp(`/\\* ${name} \\*/\\s*@font-face\\s*{([^}]*)}`))?.[1];
      if (!rule) throw new Error(`@fontsource/inter has no face ${name}`);
      const unicodeRange = rule.match(/unicode-range:\s*([^;]+);/)?.[1].trim();
      if (!unicodeRange) throw new Error(`${name} has no unicode-range`);
      const file = rule.match(/url\(\.\/files\/([^)]+\.woff2)\)/)?.[1];
      if (!file) throw new Error(`${name} has no woff2 file`);
      const data = (await readFile(join(dir, 'files', file))).toString('base64');
      faces.push({ family: 'Inter', weight, style: 'normal', unicodeRange, deferred: subset !== 'latin', data });
    }
  }
  return faces;
}

// The program's one version, shown in the sidebar: package.json's, which
// must be the one CMake builds the host with (VELMORA_VERSION, set by the
// build) so the page and `velmora --version` never disagree.
async function programVersion() {
  const { version } = JSON.parse(await readFile(join(root, 'package.json'), 'utf8'));
  const built = process.env.VELMORA_VERSION;
  if (built && built !== version) throw new Error(`package.json says version ${version}, the build ${built}`);
  return version;
}

// Text placed inside <script> or <style> must not close the element early.
const inlineSafe = (text, tag) => text.replace(new RegExp(`</${tag}`, 'gi'), `<\\/${tag}`);

const bundle = (entry) =>
  build({
    entryPoints: [entry],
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

async function main() {
  const result = await bundle(join(root, 'ui', 'main.js'));
  const js = result.outputFiles.find((f) => f.path.endsWith('.js'))?.text ?? '';
  const css = result.outputFiles.find((f) => f.path.endsWith('.css'))?.text ?? '';
  const fontScript =
    (await bundle(join(root, 'ui', 'fonts', 'index.js'))).outputFiles.find((f) => f.path.endsWith('.js'))?.text ?? '';
  // The workflows' worker, carried as inert text and started from a Blob URL.
  const workerScript =
    (await bundle(join(root, 'ui', 'workflow', 'vault-worker.js'))).outputFiles.find((f) => f.path.endsWith('.js'))
      ?.text ?? '';
  const jspdf = await readFile(join(root, 'node_modules', 'jspdf', 'dist', 'jspdf.umd.min.js'), 'utf8');
  const html = await readFile(join(root, 'src', 'index.html'), 'utf8');
  let pdfFonts = '';
  for (const [id, file] of Object.entries(PDF_FONTS)) {
    // gzip halves the block; the page unpacks it with DecompressionStream.
    const data = gzipSync(await readFile(join(PDF_FONT_DIR, file)), { level: 9 }).toString('base64');
    pdfFonts += `<script type="application/octet-stream" id="${id}" data-encoding="gzip">${data}</script>\n`;
  }

  // The style sheet, then the Inter faces and the script that registers them,
  // all before the body so its first layout already has the font.
  const styles =
    `<style>\n${inlineSafe(css, 'style')}</style>\n` +
    `<script type="application/json" id="interFaces">${inlineSafe(JSON.stringify(await fontFaces()), 'script')}</script>\n` +
    `<script>${inlineSafe(fontScript, 'script')}</script>`;
  // The application script comes first in the head: it only defines the
  // page's code and starts opening the vault store, whose first open after a
  // restart is slow, so that open runs while the rest of the page is parsed;
  // set-up itself waits for the markup (ui/main.js).
  const app = `<script>${inlineSafe(js, 'script')}</script>`;
  // The inert blocks, read only when they are used, close the body. Parsing
  // their megabyte holds DOMContentLoaded back, so set-up starts on the
  // signal written just before them, once the markup it needs is there.
  const scripts =
    `<script>${markupParsedScript()}</script>\n` +
    pdfFonts +
    // jsPDF stays inert until the first PDF is drawn (ui/recap/pdf-library.js).
    `<script type="text/plain" id="jspdfSource">${inlineSafe(jspdf, 'script')}</script>\n` +
    `<script type="text/plain" id="vaultWorkerSource">${inlineSafe(workerScript, 'script')}</script>`;
  const markers = {
    '<!-- @app -->': app,
    '<!-- @styles -->': styles,
    '<!-- @scripts -->': scripts,
    '<!-- @version -->': await programVersion(),
  };
  for (const marker of Object.keys(markers)) {
    if (!html.includes(marker)) throw new Error(`src/index.html lacks the marker ${marker}`);
  }
  const page = html.replace(/<!-- @(app|styles|scripts|version) -->/g, (marker) => markers[marker]);
  await mkdir(outDir, { recursive: true });
  await writeFile(join(outDir, 'index.html'), page);
}

main().catch((err) => {
  console.error(err.message ?? err);
  process.exit(1);
});
