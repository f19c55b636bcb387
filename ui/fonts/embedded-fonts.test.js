import { test } from 'node:test';
import assert from 'node:assert/strict';
import { registerEmbeddedFonts, FONT_BLOCK_ID } from './embedded-fonts.js';

const face = (weight, deferred, data = 'AAEC') => ({
  family: 'Inter',
  weight,
  style: 'normal',
  unicodeRange: 'U+0-FF',
  deferred,
  data,
});

// A page with the font block holding `text`, a FontFace that refuses bytes
// starting with 0xFF, and a load event and task queue the test drives.
function fakePage(text, readyState = 'loading') {
  const added = [];
  const listeners = [];
  const tasks = [];
  class FakeFontFace {
    constructor(family, bytes, descriptors) {
      if (!(bytes instanceof Uint8Array)) throw new TypeError('bytes expected');
      if (bytes[0] === 0xff) throw new SyntaxError('not a font');
      Object.assign(this, { family, bytes: [...bytes], ...descriptors });
    }
  }
  const doc = {
    readyState,
    fonts: { add: (f) => added.push(f) },
    getElementById: (id) => (id === FONT_BLOCK_ID && text !== null ? { textContent: text } : null),
  };
  const win = {
    FontFace: FakeFontFace,
    addEventListener: (type, fn) => listeners.push({ type, fn }),
    setTimeout: (fn) => tasks.push(fn),
  };
  return {
    doc,
    win,
    added,
    fireLoad: () => listeners.filter((l) => l.type === 'load').forEach((l) => l.fn()),
    runTasks: () => tasks.splice(0).forEach((fn) => fn()),
  };
}

test('start-up faces are added at once with their descriptors; deferred ones on the task after load', () => {
  const page = fakePage(JSON.stringify([face(400, false), face(400, true), face(700, false)]));
  registerEmbeddedFonts(page.doc, page.win);
  assert.deepEqual(
    page.added.map((f) => [f.weight, f.style, f.unicodeRange, f.bytes]),
    [
      ['400', 'normal', 'U+0-FF', [0, 1, 2]],
      ['700', 'normal', 'U+0-FF', [0, 1, 2]],
    ],
  );
  page.runTasks();
  assert.equal(page.added.length, 2, 'nothing deferred is added before the load event');
  page.fireLoad();
  assert.equal(page.added.length, 2, 'the load event itself does not decode them');
  page.runTasks();
  assert.deepEqual(
    page.added.map((f) => f.weight),
    ['400', '700', '400'],
  );
});

test('on a page already loaded the deferred faces follow on the next task', () => {
  const page = fakePage(JSON.stringify([face(500, true)]), 'complete');
  registerEmbeddedFonts(page.doc, page.win);
  assert.equal(page.added.length, 0);
  page.runTasks();
  assert.equal(page.added.length, 1);
});

test('a face the platform refuses is left out and the others still register', () => {
  const page = fakePage(JSON.stringify([face(400, false, '/wA='), face(600, false), face(700, false, 'not base64!')]));
  registerEmbeddedFonts(page.doc, page.win);
  assert.deepEqual(
    page.added.map((f) => f.weight),
    ['600'],
  );
});

test('a missing, malformed or non-list block leaves the page on its fallback fonts without failing', () => {
  for (const text of [null, '', '{', '{"weight":400}', 'null']) {
    const page = fakePage(text);
    assert.doesNotThrow(() => registerEmbeddedFonts(page.doc, page.win), `block ${JSON.stringify(text)}`);
    page.fireLoad();
    page.runTasks();
    assert.equal(page.added.length, 0);
  }
});
