import { test } from 'node:test';
import assert from 'node:assert/strict';
import { takeHostFiles } from './host-file-input.js';

// A file input whose click the test answers as the host would (or not).
function fakeInput(answer) {
  const input = new EventTarget();
  input.value = 'C:\\fakepath\\earlier.txt';
  input.files = [];
  input.clicks = [];
  input.click = () => {
    input.clicks.push(input.value);
    answer?.(input);
  };
  return input;
}

const answerWith = (files) => (input) =>
  queueMicrotask(() => {
    input.files = files;
    input.dispatchEvent(new Event('change'));
  });

test('takeHostFiles: the answer, a cancel, no answer, and a take replaced by a later one', async (t) => {
  const cases = [
    { what: 'answered', answer: answerWith(['a', 'b']), expected: ['a', 'b'] },
    {
      what: 'cancelled',
      answer: (input) => queueMicrotask(() => input.dispatchEvent(new Event('cancel'))),
      expected: [],
    },
    { what: 'no answer', answer: null, expected: [], timeoutMs: 20 },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const input = fakeInput(c.answer);
      assert.deepEqual(await takeHostFiles(input, c.timeoutMs ?? 1000), c.expected);
      // Cleared first, so the same files again still fire a change event.
      assert.deepEqual(input.clicks, ['']);
    });
  }

  await t.test('a later take replaces a pending one, and only the later one gets the files', async () => {
    const input = fakeInput(null);
    const first = takeHostFiles(input, 1000);
    const second = takeHostFiles(input, 1000);
    assert.equal(await first, null);
    input.files = ['later'];
    input.dispatchEvent(new Event('change'));
    assert.deepEqual(await second, ['later']);
  });
});
