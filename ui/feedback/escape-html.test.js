import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHtml } from './escape-html.js';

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
