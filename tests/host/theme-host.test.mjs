// The dark theme as WebKitGTK draws it: the File manager's sort select, a
// native control, is read back from a screenshot of the window and its text
// must stand out from its own background by at least 4.5:1 (it was white on
// the light native button, 1.10:1). The screenshot is kept in tests/artifacts/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { makeUser, ROOT } from './support/host.mjs';
import { startPage, inPage, xdotool } from './support/keyboard.mjs';
import { run } from './support/desktop.mjs';
import { readPng } from './support/png.mjs';

const luminance = ([r, g, b]) => {
  const linear = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
};
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

// The most common colour of the image (the control's fill) and the colour
// that differs most from it (the core of the text's glyphs).
function fillAndInk(png) {
  const counts = new Map();
  const pixels = [];
  for (let i = 0; i < png.rgba.length; i += 4) {
    const rgb = [png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]];
    pixels.push(rgb);
    const key = rgb.join(',');
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const fill = [...counts.entries()]
    .sort((a, b) => b[1] - a[1])[0][0]
    .split(',')
    .map(Number);
  const ink = pixels.reduce((best, rgb) => (contrast(rgb, fill) > contrast(best, fill) ? rgb : best), fill);
  return { fill, ink };
}

test('the sort select in the dark theme is drawn in its colours, its text at 4.5:1 or more', async () => {
  const user = await makeUser();
  const { host, id } = await startPage(user);
  try {
    await host.eval("localStorage.setItem('vault-theme', 'dark'); location.reload();");
    await inPage(host, "document.body.dataset.ready === 'true' && document.documentElement.dataset.theme === 'dark'");
    await host.eval('document.querySelector(\'.win-nav__item[data-view="filemanager"]\').click();');
    await inPage(
      host,
      "document.querySelector('.win-view[data-view=\"filemanager\"]').classList.contains('is-active')",
    );
    // The text part of the select (its arrow left out), in window pixels.
    const box = await host.eval(`const r = document.getElementById('fmSort').getBoundingClientRect();
      return { x: Math.round(r.left + 4), y: Math.round(r.top + 4), w: Math.round(r.width - 40), h: Math.round(r.height - 8),
               scale: devicePixelRatio };`);
    const [x, y, w, h] = [box.x, box.y, box.w, box.h].map((v) => Math.round(v * box.scale));
    const artifacts = join(ROOT, 'tests', 'artifacts');
    await mkdir(artifacts, { recursive: true });
    const whole = join(artifacts, 'theme-host-dark-fm.png');
    const crop = join(artifacts, 'theme-host-dark-sort.png');
    await new Promise((resolve) => setTimeout(resolve, 500));
    await xdotool('windowraise', id);
    await run('import', ['-window', id, whole]);
    await run('convert', [whole, '-crop', `${w}x${h}+${x}+${y}`, '+repage', `png32:${crop}`]);
    const { fill, ink } = fillAndInk(await readPng(crop));
    const ratio = contrast(fill, ink);
    assert.ok(luminance(fill) < 0.1, `the select's fill is dark: rgb(${fill})`);
    assert.ok(ratio >= 4.5, `text rgb(${ink}) on rgb(${fill}): ${ratio.toFixed(2)}:1`);
  } finally {
    await host.close();
    await user.remove();
  }
});
