// The dark theme in Firefox ESR, which playwright-core cannot drive (Debian's
// build lacks the protocol it speaks): a headless screenshot of the page in
// the dark theme, read back. Firefox's own scroll bar, which the
// ::-webkit-scrollbar rules never reach, must be drawn dark, and the security
// slider's knob in the accent colour. The screenshot is kept in tests/artifacts/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { ROOT, UI_DOCUMENT, tempDir } from '../support/browser.mjs';
import { readPng } from '../host/support/png.mjs';

const run = promisify(execFile);
const WIDTH = 1000;
const HEIGHT = 700;

const luminance = ([r, g, b]) => (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;

test('Firefox draws the dark theme with a dark scroll bar and the accent knob', async () => {
  const scratch = await tempDir('velmora-firefox-');
  try {
    // The page with the dark theme chosen before it starts, as a stored choice is.
    const page = join(scratch.dir, 'dark.html');
    const html = await readFile(UI_DOCUMENT, 'utf8');
    await writeFile(page, html.replace('<head>', '<head><script>localStorage.setItem("vault-theme","dark")</script>'));
    const artifacts = join(ROOT, 'tests', 'artifacts');
    await mkdir(artifacts, { recursive: true });
    const shot = join(artifacts, 'firefox-dark.png');
    await run(
      'firefox-esr',
      [
        '--headless',
        '--no-remote',
        '--profile',
        scratch.dir,
        `--window-size=${WIDTH},${HEIGHT}`,
        '--screenshot',
        shot,
        `file://${page}`,
      ],
      { env: { ...process.env, HOME: scratch.dir, MOZ_HEADLESS: '1' }, timeout: 120_000 },
    );
    // Read back as 8-bit RGBA, the form the PNG reader takes.
    const rgba = join(scratch.dir, 'shot-rgba.png');
    await run('convert', [shot, `png32:${rgba}`]);
    const png = await readPng(rgba);
    assert.equal(png.width, WIDTH);
    const pixel = (x, y) => {
      const at = (y * png.width + x) * 4;
      return [png.rgba[at], png.rgba[at + 1], png.rgba[at + 2]];
    };
    // The scroll bar's column, below the title bar: a grey thumb over the
    // page's dark background, nowhere the white of Firefox's light bar.
    const column = [];
    for (let y = 45; y < 560; y += 5) column.push(luminance(pixel(WIDTH - 4, y)));
    assert.ok(Math.max(...column) < 0.75, `the lightest part of the scroll bar: ${Math.max(...column).toFixed(2)}`);
    assert.ok(Math.min(...column) < 0.2, 'the scroll bar has a dark track');
    // The knob: accent (the dark theme's #60cdff) over more rows than the
    // 4 px track has; Firefox's own knob is grey.
    const isAccent = (x, y) => pixel(x, y).every((v, i) => Math.abs(v - [0x60, 0xcd, 0xff][i]) < 16);
    let knob = false;
    for (let y = 4; y < png.height - 4 && !knob; y += 1) {
      for (let x = 0; x < png.width && !knob; x += 1) knob = isAccent(x, y - 4) && isAccent(x, y) && isAccent(x, y + 4);
    }
    assert.ok(knob, 'the knob is drawn in the accent');
  } finally {
    await scratch.remove();
  }
});
