import { test } from 'node:test';
import assert from 'node:assert/strict';
import { displayText, DISPLAY_MAX_CHARS, escapeHtml } from './display-text.js';

test('names are drawn without controls that reorder or break them, and cut to a bounded length', () => {
  const long = 'a'.repeat(DISPLAY_MAX_CHARS);
  const cases = [
    ['plain', 'report.pdf', 'report.pdf'],
    ['right-to-left override', 'invoice\u202Efdp.exe', 'invoice\uFFFDfdp.exe'],
    [
      'every bidi control',
      '\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u200E\u200F\u061C',
      '\uFFFD'.repeat(12),
    ],
    ['C0 and DEL', 'a\u0007b\u001Bc\rd\ne\u0000f\u007F', 'a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFD'],
    ['letters of other scripts stay', 'تقرير é 報告.txt', 'تقرير é 報告.txt'],
    ['exactly the bound', long, long],
    ['one over the bound', `${long}b`, `${long}\u2026`],
    [
      'a pair at the cut is not split',
      `${'a'.repeat(DISPLAY_MAX_CHARS - 1)}😀`,
      `${'a'.repeat(DISPLAY_MAX_CHARS - 1)}\u2026`,
    ],
    ['a number', 12345, ''],
    ['an object', { toString: 0 }, ''],
    ['null', null, ''],
    ['absent', undefined, ''],
  ];
  for (const [name, value, shown] of cases) assert.equal(displayText(value), shown, name);
});

test('a name of a million characters is cut before anything else looks at it', () => {
  const shown = displayText(`\u202E${'x'.repeat(1_000_000)}`);
  assert.equal(shown.length, DISPLAY_MAX_CHARS + 1);
  assert.ok(shown.startsWith('\uFFFDxx'));
});

test('escapeHtml replaces the five markup characters in one pass', () => {
  const cases = [
    [undefined, ''],
    [null, ''],
    ['', ''],
    [0, '0'],
    [false, 'false'],
    ['plain name.txt', 'plain name.txt'],
    [`<a href="x" title='y'>&</a>`, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;'],
    // Already escaped text is escaped again, not left alone: one pass, no look-back.
    ['&lt;b&gt;', '&amp;lt;b&amp;gt;'],
    ['àèì 🔒 {file} $&', 'àèì 🔒 {file} $&amp;'],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected, String(input));
});
