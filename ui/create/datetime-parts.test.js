import { test } from 'node:test';
import assert from 'node:assert/strict';
import { monthWeeks, partsOfValue, settlePart, stepPart, typeDigit, valueOfParts } from './datetime-parts.js';

// Types `digits` into `part` from empty; returns the digits held and whether
// the last one moved the focus on.
function typeAll(part, digits, lang) {
  let text = '';
  let advance = false;
  for (const digit of digits) ({ text, advance } = typeDigit(part, text, digit, lang));
  return [text, advance];
}

test('typed digits fill a part and move on once it is full or no digit could follow', () => {
  const cases = [
    ['day', '0', 'it', ['0', false]],
    ['day', '01', 'it', ['01', true]],
    ['day', '3', 'it', ['3', false]],
    ['day', '4', 'it', ['4', true]],
    ['day', '39', 'it', ['9', true]],
    ['month', '1', 'it', ['1', false]],
    ['month', '2', 'it', ['2', true]],
    ['year', '202', 'it', ['202', false]],
    ['year', '2027', 'it', ['2027', true]],
    ['hour', '2', 'it', ['2', false]],
    ['hour', '3', 'it', ['3', true]],
    ['hour', '2', 'en', ['2', true]],
    ['hour', '1', 'en', ['1', false]],
    ['hour', '0', 'en', ['0', false]],
    ['minute', '6', 'it', ['6', true]],
    ['minute', '5', 'it', ['5', false]],
  ];
  for (const [part, digits, lang, expected] of cases)
    assert.deepEqual(typeAll(part, digits, lang), expected, `${part} ${digits} ${lang}`);
  // A full part takes the next digit as a fresh start.
  assert.deepEqual(typeDigit('day', '12', '5', 'it'), { text: '5', advance: true });
});

test('a part left, stepped or read back stays within its range', () => {
  assert.equal(settlePart('month', '0', 'it'), '01');
  assert.equal(settlePart('day', '4', 'it'), '04');
  assert.equal(settlePart('year', '27', 'it'), '0027');
  assert.equal(settlePart('hour', '', 'it'), '');
  assert.equal(stepPart('hour', '23', 1, 'it', 0), '00');
  assert.equal(stepPart('hour', '12', 1, 'en', 0), '01');
  assert.equal(stepPart('minute', '00', -1, 'it', 0), '59');
  assert.equal(stepPart('day', '', 1, 'it', 7), '07');
});

test('the parts make a local date-and-time value only when whole and real', () => {
  const cases = [
    [{ day: '01', month: '04', year: '2027', hour: '09', minute: '05' }, 'it', '2027-04-01T09:05'],
    [{ day: '01', month: '04', year: '2027', hour: '12', minute: '30', dayPeriod: 'AM' }, 'en', '2027-04-01T00:30'],
    [{ day: '01', month: '04', year: '2027', hour: '12', minute: '30', dayPeriod: 'PM' }, 'en', '2027-04-01T12:30'],
    [{ day: '01', month: '04', year: '2027', hour: '07', minute: '30', dayPeriod: 'PM' }, 'en', '2027-04-01T19:30'],
    [{ day: '01', month: '04', year: '2027', hour: '07', minute: '30' }, 'en', ''],
    [{ day: '30', month: '02', year: '2027', hour: '10', minute: '00' }, 'it', ''],
    [{ day: '29', month: '02', year: '2028', hour: '10', minute: '00' }, 'it', '2028-02-29T10:00'],
    [{ day: '01', month: '04', year: '2027', hour: '10' }, 'it', ''],
    [{}, 'it', ''],
  ];
  for (const [parts, lang, expected] of cases) assert.equal(valueOfParts(parts, lang), expected, JSON.stringify(parts));
  assert.deepEqual(partsOfValue('2027-04-01T19:30', 'en'), {
    day: '01',
    month: '04',
    year: '2027',
    hour: '07',
    minute: '30',
    dayPeriod: 'PM',
  });
  assert.deepEqual(partsOfValue('2027-04-01T00:05', 'it'), {
    day: '01',
    month: '04',
    year: '2027',
    hour: '00',
    minute: '05',
  });
  assert.equal(partsOfValue('', 'it'), null);
});

test('calendar weeks start on Monday in Italian and on Sunday in English', () => {
  // April 2027 begins on a Thursday.
  const it = monthWeeks(2027, 3, 'it');
  const en = monthWeeks(2027, 3, 'en');
  const day = (date) => `${date.getMonth() + 1}/${date.getDate()}`;
  assert.deepEqual(it[0].map(day), ['3/29', '3/30', '3/31', '4/1', '4/2', '4/3', '4/4']);
  assert.deepEqual(en[0].map(day), ['3/28', '3/29', '3/30', '3/31', '4/1', '4/2', '4/3']);
  assert.equal(day(it.at(-1).at(-1)), '5/2');
  assert.equal(day(en.at(-1).at(-1)), '5/1');
  for (const weeks of [it, en]) assert.ok(weeks.every((week) => week.length === 7));
  // February 2027 begins on a Monday: no day of January in the Italian view.
  assert.equal(day(monthWeeks(2027, 1, 'it')[0][0]), '2/1');
});
