import { test } from 'node:test';
import assert from 'node:assert/strict';
import { columnsFor, listHeight, windowRange, cardStep, ROW_PX, GRID_GAP_PX } from './fm-window.js';

test('the column count follows auto-fill with 250 px columns 12 px apart', () => {
  const cases = [
    [0, 1],
    [249, 1],
    [511, 1],
    [512, 2],
    [773, 2],
    [774, 3],
    [3000, 11],
  ];
  for (const [width, columns] of cases) assert.equal(columnsFor(width), columns, `${width} px`);
});

test('the window covers the rows in view and a screen of rows each side, whole rows, within the list', () => {
  const view = { columns: 4, viewHeight: 2 * ROW_PX };
  const cases = [
    // [total, viewTop, first, end]
    ['an empty list', 0, 0, 0, 0],
    ['a short list, all of it', 10, 0, 0, 10],
    ['the top of a long list', 100_000, 0, 0, 4 * 4],
    ['a list starting below the view: a screenful and more', 100_000, -500, 0, 4 * 4],
    ['the middle', 100_000, 100 * ROW_PX, 98 * 4, 104 * 4],
    ['inside a row', 100_000, 100 * ROW_PX + 5, 98 * 4, 105 * 4],
    ['the end, a short last row', 101, 24 * ROW_PX, 22 * 4, 101],
    ['scrolled past the end: the last screenful', 101, 90 * ROW_PX, 22 * 4, 101],
  ];
  for (const [label, total, viewTop, first, end] of cases) {
    assert.deepEqual(windowRange({ ...view, total, viewTop }), { first, end }, label);
  }
});

test('the list is as tall as its rows and the gaps between them', () => {
  assert.equal(listHeight(0, 3), 0);
  assert.equal(listHeight(1, 3), ROW_PX - GRID_GAP_PX);
  assert.equal(listHeight(7, 3), 3 * ROW_PX - GRID_GAP_PX);
});

test('arrows step by card or row, Home and End jump, and no key leaves the list', () => {
  const cases = [
    // [key, from, total, columns, to]
    ['ArrowRight', 0, 10, 4, 1],
    ['ArrowLeft', 5, 10, 4, 4],
    ['ArrowDown', 1, 10, 4, 5],
    ['ArrowUp', 5, 10, 4, 1],
    ['ArrowDown onto a short last row, past its end', 7, 10, 4, 9],
    ['ArrowDown on the last row', 9, 10, 4, null],
    ['ArrowUp on the first row', 2, 10, 4, null],
    ['ArrowLeft on the first card', 0, 10, 4, null],
    ['ArrowRight on the last card', 9, 10, 4, null],
    ['Home', 7, 10, 4, 0],
    ['End', 2, 10, 4, 9],
    ['End on the last card', 9, 10, 4, null],
    ['another key', 3, 10, 4, null],
    ['an empty list', 0, 0, 4, null],
  ];
  for (const [label, from, total, columns, to] of cases) {
    const key = label.split(' ')[0];
    assert.equal(cardStep(key === 'another' ? 'a' : key === 'an' ? 'Home' : key, from, total, columns), to, label);
  }
});
