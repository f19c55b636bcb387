import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setMessageSource, t, formatDate } from './messages.js';

afterEach(() => setMessageSource());

test('without a source, a message is its key and a moment its text', () => {
  assert.equal(t('error.invalid'), 'error.invalid');
  assert.equal(t('fm.opensLeft', { n: 2 }), 'fm.opensLeft');
  assert.equal(formatDate('2024-05-01T12:00:00.000Z'), '2024-05-01T12:00:00.000Z');
});

test('the installed source is asked on every call, with the key and values as given', () => {
  const calls = [];
  let language = 'it';
  setMessageSource({
    t: (key, vars) => {
      calls.push([key, vars]);
      return `${language}:${key}`;
    },
    formatDate: (value) => `${language} date ${value}`,
  });
  assert.equal(t('fm.opensLeft', { n: 2 }), 'it:fm.opensLeft');
  language = 'en';
  assert.equal(t('fm.expired'), 'en:fm.expired');
  assert.equal(formatDate(0), 'en date 0');
  assert.deepEqual(calls, [
    ['fm.opensLeft', { n: 2 }],
    ['fm.expired', undefined],
  ]);

  setMessageSource();
  assert.equal(t('fm.expired'), 'fm.expired', 'passing nothing goes back to the default');
});

test('a source without both functions is refused and the one in force stays', () => {
  setMessageSource({ t: () => 'kept', formatDate: () => 'kept date' });
  for (const bad of [{}, { t: () => '' }, { formatDate: () => '' }, { t: 'x', formatDate: () => '' }]) {
    assert.throws(() => setMessageSource(bad), TypeError, JSON.stringify(Object.keys(bad)));
  }
  assert.equal(t('any'), 'kept');
  assert.equal(formatDate(1), 'kept date');
});
