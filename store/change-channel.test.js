import { test } from 'node:test';
import assert from 'node:assert/strict';
import { crossWindowSignal } from './change-channel.js';

// Resolves once `count` calls were seen, or with what was seen after `ms`.
function heard(calls, count, ms = 500) {
  return new Promise((resolve) => {
    const started = Date.now();
    const look = () => {
      if (calls.length >= count || Date.now() - started > ms) resolve([...calls]);
      else setTimeout(look, 5);
    };
    look();
  });
}

test('a change announced in one window reaches the others on its channel, never the announcer', async () => {
  const calls = [];
  const first = crossWindowSignal('test-store', () => calls.push('first'));
  const second = crossWindowSignal('test-store', () => calls.push('second'));
  const elsewhere = crossWindowSignal('other-store', () => calls.push('elsewhere'));
  try {
    first.announce();
    assert.deepEqual(await heard(calls, 1), ['second']);
    second.announce();
    second.announce();
    assert.deepEqual(await heard(calls, 3), ['second', 'first', 'first']);
    // Nothing else arrives later, on this channel or the other one.
    assert.deepEqual(await heard(calls, 4, 100), ['second', 'first', 'first']);
  } finally {
    for (const signal of [first, second, elsewhere]) signal.close();
  }
});

test('a failing listener is reported and the channel goes on', async () => {
  const calls = [];
  let failing = true;
  const receiver = crossWindowSignal('test-failing', () => {
    calls.push('called');
    if (failing) throw new Error('listener broke');
  });
  const sender = crossWindowSignal('test-failing', () => {});
  const logged = [];
  const original = console.error;
  console.error = (...args) => logged.push(args.join(' '));
  try {
    sender.announce();
    await heard(calls, 1);
    failing = false;
    sender.announce();
    assert.deepEqual(await heard(calls, 2), ['called', 'called']);
    assert.equal(logged.length, 1);
    assert.match(logged[0], /listener broke/);
  } finally {
    console.error = original;
    receiver.close();
    sender.close();
  }
});
