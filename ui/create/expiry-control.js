// The Create view's expiry control: a date and time typed part by part in
// the interface language's order and clock (ui/create/datetime-parts.js),
// with a calendar of that language, instead of the platform's date-and-time
// input, which WebKitGTK draws in the process locale whatever the page's
// language. Its value lives in the hidden input #expiresAt in the form of a
// local date-and-time input ("YYYY-MM-DDTHH:mm", '' while incomplete), with
// the bounds as that input's min and max (ui/create/expiry-field.js).
import { t, getLanguage, onLanguageApplied } from '../i18n/i18n.js';
import {
  layoutFor,
  monthWeeks,
  partRange,
  partsOfDate,
  partsOfValue,
  settlePart,
  stepPart,
  typeDigit,
  valueOfParts,
  PART_NAMES,
} from './datetime-parts.js';

const localeOf = (lang) => (lang === 'en' ? 'en-US' : 'it-IT');
const SEPARATOR_KEYS = new Set(['/', '.', '-', ':', ' ', ',']);

function element(tag, className, attributes = {}) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

// The moment the bounds start at (the hidden input's min), else now.
function boundMoment(value) {
  const parts = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value ?? '');
  if (!parts) return null;
  const [year, month, day, hour, minute] = parts.slice(1).map(Number);
  return new Date(year, month - 1, day, hour, minute);
}

const dayKey = (date) => date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate();

export function createExpiryControl(control, hidden, { onFocus = () => {} } = {}) {
  // The digits of each part, kept across redraws and language switches.
  let parts = {};
  let lang = getLanguage();
  let calendar = null;
  const fields = new Map();

  const inputs = () => [...fields.values()];

  function commit() {
    const value = valueOfParts(parts, lang);
    if (hidden.value === value) return;
    hidden.value = value;
    hidden.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function show(part) {
    const input = fields.get(part);
    if (input) input.value = parts[part] ?? '';
    clearButton.hidden = !PART_NAMES.some((name) => parts[name]);
  }

  function setPart(part, text) {
    if (text) parts[part] = text;
    else delete parts[part];
    show(part);
    commit();
  }

  function move(from, offset) {
    const list = inputs();
    const next = list[list.indexOf(from) + offset];
    if (next) {
      next.focus();
      next.select();
    }
    return next;
  }

  function settle(part) {
    if (part === 'dayPeriod' || !parts[part]) return;
    setPart(part, settlePart(part, parts[part], lang));
  }

  // An empty part stepped with the arrows starts from the earliest allowed moment.
  const nearbyParts = () => partsOfDate(boundMoment(hidden.min) ?? new Date(), lang);

  function onKey(event, part, input) {
    const { key } = event;
    if (event.ctrlKey || event.metaKey || event.altKey || key === 'Tab') return;
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      event.preventDefault();
      move(input, key === 'ArrowLeft' ? -1 : 1);
      return;
    }
    if (key === 'Backspace' || key === 'Delete') {
      event.preventDefault();
      if (parts[part]) setPart(part, '');
      else if (key === 'Backspace') move(input, -1);
      return;
    }
    if (part === 'dayPeriod') {
      event.preventDefault();
      const lower = key.toLowerCase();
      if (key === 'ArrowUp' || key === 'ArrowDown') setPart(part, parts[part] === 'AM' ? 'PM' : 'AM');
      else if (lower === 'a' || lower === 'p') setPart(part, lower === 'a' ? 'AM' : 'PM');
      return;
    }
    if (key === 'ArrowUp' || key === 'ArrowDown') {
      event.preventDefault();
      setPart(part, stepPart(part, parts[part] ?? '', key === 'ArrowUp' ? 1 : -1, lang, nearbyParts()[part]));
      return;
    }
    if (/^\d$/.test(key)) {
      event.preventDefault();
      const typed = typeDigit(part, input.dataset.fresh === 'true' ? '' : (parts[part] ?? ''), key, lang);
      input.dataset.fresh = 'false';
      setPart(part, typed.text);
      if (typed.advance) {
        settle(part);
        move(input, 1);
      }
      return;
    }
    if (SEPARATOR_KEYS.has(key)) {
      event.preventDefault();
      if (parts[part]) {
        settle(part);
        move(input, 1);
      }
      return;
    }
    // Any other printable key changes nothing.
    if (key.length === 1) event.preventDefault();
  }

  function partInput(part) {
    const range = partRange(part, lang);
    const input = element('input', `win-datetime__part win-datetime__part--${part}`, {
      type: 'text',
      inputmode: part === 'dayPeriod' ? 'text' : 'numeric',
      autocomplete: 'off',
      spellcheck: 'false',
      size: String(range ? range.digits : 2),
      'data-part': part,
    });
    input.addEventListener('keydown', (event) => onKey(event, part, input));
    input.addEventListener('focus', () => {
      // The first digit typed into a filled part replaces it.
      input.dataset.fresh = 'true';
      input.select();
      onFocus();
    });
    input.addEventListener('blur', () => settle(part));
    // Text that arrives without a key (pasted, dropped, an input method) is
    // read as digits typed one by one.
    input.addEventListener('beforeinput', (event) => {
      if (!event.data) return;
      event.preventDefault();
      for (const character of event.data) {
        const target = document.activeElement;
        if (target?.dataset?.part) onKey(new KeyboardEvent('keydown', { key: character }), target.dataset.part, target);
      }
    });
    return input;
  }

  const partsBox = element('span', 'win-datetime__parts');
  const calendarButton = element('button', 'win-icon-btn win-datetime__button', {
    type: 'button',
    'aria-haspopup': 'dialog',
    'aria-expanded': 'false',
  });
  calendarButton.textContent = '📅';
  const clearButton = element('button', 'win-icon-btn win-datetime__button', { type: 'button' });
  clearButton.textContent = '✕';
  clearButton.hidden = true;
  clearButton.addEventListener('click', () => {
    parts = {};
    for (const part of fields.keys()) show(part);
    commit();
    inputs()[0]?.focus();
  });
  calendarButton.addEventListener('click', () => (calendar ? closeCalendar() : openCalendar()));
  control.replaceChildren(partsBox, calendarButton, clearButton);

  function label() {
    for (const [part, input] of fields) {
      input.setAttribute('aria-label', t(`expiry.${part}`));
      input.placeholder = t(`expiry.${part}Placeholder`);
    }
    calendarButton.title = t('expiry.calendar');
    calendarButton.setAttribute('aria-label', t('expiry.calendar'));
    clearButton.title = t('expiry.clear');
    clearButton.setAttribute('aria-label', t('expiry.clear'));
  }

  function draw() {
    fields.clear();
    const pieces = layoutFor(lang).map((piece) => {
      if (!PART_NAMES.includes(piece)) {
        const separator = element('span', 'win-datetime__separator', { 'aria-hidden': 'true' });
        separator.textContent = piece;
        return separator;
      }
      const input = partInput(piece);
      fields.set(piece, input);
      return input;
    });
    partsBox.replaceChildren(...pieces);
    label();
    for (const part of fields.keys()) show(part);
  }

  // A switch of language keeps what was typed: a whole moment in the new
  // order and clock; of an incomplete one, the parts both clocks share.
  function relanguage() {
    const next = getLanguage();
    if (next !== lang) {
      const whole = partsOfValue(hidden.value, next);
      const previous = lang;
      lang = next;
      if (whole) parts = whole;
      else if ((previous === 'en') !== (next === 'en')) {
        delete parts.hour;
        delete parts.dayPeriod;
      }
      closeCalendar();
      draw();
      commit();
    } else {
      label();
    }
  }

  // ---- The calendar: a month of day buttons in the interface's language ----
  let shownMonth = null;

  function selectableDays() {
    const min = boundMoment(hidden.min);
    const max = boundMoment(hidden.max);
    return { first: min ? dayKey(min) : -Infinity, last: max ? dayKey(max) : Infinity };
  }

  function pickDay(date) {
    const picked = partsOfDate(date, lang);
    for (const part of ['day', 'month', 'year']) parts[part] = picked[part];
    for (const part of ['day', 'month', 'year']) show(part);
    commit();
    closeCalendar();
    // The time comes next.
    const hour = fields.get('hour');
    hour?.focus();
  }

  function drawCalendar(focusDate) {
    const locale = localeOf(lang);
    const { first, last } = selectableDays();
    const [year, month] = shownMonth;
    const title = calendar.querySelector('.win-calendar__title');
    title.textContent = new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric' }).format(
      new Date(year, month, 1),
    );
    const weeks = monthWeeks(year, month, lang);
    const weekday = new Intl.DateTimeFormat(locale, { weekday: 'short' });
    const long = new Intl.DateTimeFormat(locale, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
    const head = element('div', 'win-calendar__row', { role: 'row' });
    for (const date of weeks[0]) {
      const cell = element('span', 'win-calendar__weekday', { role: 'columnheader' });
      cell.textContent = weekday.format(date);
      head.append(cell);
    }
    const chosen = Number(parts.year) * 10000 + Number(parts.month) * 100 + Number(parts.day);
    const focusKey = dayKey(focusDate);
    const rows = weeks.map((week) => {
      const row = element('div', 'win-calendar__row', { role: 'row' });
      for (const date of week) {
        const key = dayKey(date);
        const day = element('button', 'win-calendar__day', {
          type: 'button',
          role: 'gridcell',
          tabindex: key === focusKey ? '0' : '-1',
          'aria-label': long.format(date),
          'data-day': String(key),
        });
        day.textContent = String(date.getDate());
        if (date.getMonth() !== month) day.classList.add('is-outside');
        if (key === chosen) day.setAttribute('aria-selected', 'true');
        if (key < first || key > last) day.disabled = true;
        day.addEventListener('click', () => pickDay(date));
        day.addEventListener('keydown', (event) => onDayKey(event, date));
        row.append(day);
      }
      return row;
    });
    calendar.querySelector('.win-calendar__grid').replaceChildren(head, ...rows);
    calendar.querySelector(`[data-day="${focusKey}"]`)?.focus();
  }

  const DAY_STEPS = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

  function onDayKey(event, date) {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeCalendar();
      calendarButton.focus();
      return;
    }
    const step = DAY_STEPS[event.key];
    if (step === undefined && event.key !== 'PageUp' && event.key !== 'PageDown') return;
    event.preventDefault();
    const next =
      step === undefined
        ? new Date(date.getFullYear(), date.getMonth() + (event.key === 'PageUp' ? -1 : 1), date.getDate())
        : new Date(date.getFullYear(), date.getMonth(), date.getDate() + step);
    if (next.getMonth() !== shownMonth[1] || next.getFullYear() !== shownMonth[0]) {
      shownMonth = [next.getFullYear(), next.getMonth()];
    }
    drawCalendar(next);
  }

  function monthButton(offset) {
    const button = element('button', 'win-icon-btn win-calendar__step', { type: 'button' });
    button.textContent = offset < 0 ? '‹' : '›';
    const name = t(offset < 0 ? 'expiry.previousMonth' : 'expiry.nextMonth');
    button.title = name;
    button.setAttribute('aria-label', name);
    button.addEventListener('click', () => {
      const [year, month] = shownMonth;
      shownMonth = [new Date(year, month + offset, 1).getFullYear(), new Date(year, month + offset, 1).getMonth()];
      drawCalendar(new Date(shownMonth[0], shownMonth[1], 1));
      button.focus();
    });
    return button;
  }

  function openCalendar() {
    const chosen = partsOfValue(hidden.value, lang)
      ? new Date(Number(parts.year), Number(parts.month) - 1, Number(parts.day))
      : (boundMoment(hidden.min) ?? new Date());
    shownMonth = [chosen.getFullYear(), chosen.getMonth()];
    calendar = element('div', 'win-calendar', { role: 'dialog', 'aria-label': t('expiry.calendar') });
    const header = element('div', 'win-calendar__header');
    const title = element('span', 'win-calendar__title', { 'aria-live': 'polite' });
    header.append(monthButton(-1), title, monthButton(1));
    calendar.append(header, element('div', 'win-calendar__grid', { role: 'grid' }));
    calendar.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeCalendar();
        calendarButton.focus();
      }
    });
    control.append(calendar);
    calendarButton.setAttribute('aria-expanded', 'true');
    drawCalendar(chosen);
    document.addEventListener('pointerdown', outsideCalendar, true);
  }

  function outsideCalendar(event) {
    if (calendar && !control.contains(event.target)) closeCalendar();
  }

  function closeCalendar() {
    if (!calendar) return;
    calendar.remove();
    calendar = null;
    calendarButton.setAttribute('aria-expanded', 'false');
    document.removeEventListener('pointerdown', outsideCalendar, true);
  }

  draw();
  onLanguageApplied(relanguage);
  return {
    // For start-up and tests: the first part, which takes the focus.
    firstPart: () => inputs()[0] ?? null,
  };
}
