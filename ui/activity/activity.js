// The Activity view's list: entries are added after an action completes and
// drawn from the stored log each time; entries are plain text.
import './activity.css';
import { t } from '../i18n/i18n.js';
import { formatDate } from '../i18n/format.js';
import { readActivityLog, writeActivityLog, ACTIVITY_LIMIT } from '../../store/activity-store.js';

const CONTAINER_ID = 'activityLogDesktop';

// `message` is already translated; the date is fixed in the current
// interface language when the entry is made.
export function logActivity(message) {
  const entry = `${formatDate(new Date())} - ${message}`;
  writeActivityLog([entry, ...readActivityLog()].slice(0, ACTIVITY_LIMIT));
  renderActivity();
}

function activityRow(text) {
  const row = document.createElement('div');
  row.className = 'win-activity-item';
  const dot = document.createElement('span');
  dot.className = 'win-activity-item__dot';
  const label = document.createElement('span');
  label.className = 'win-activity-item__text';
  label.textContent = text;
  row.append(dot, label);
  return row;
}

export function renderActivity() {
  const container = document.getElementById(CONTAINER_ID);
  if (!container) return;
  const entries = readActivityLog();
  if (entries.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'win-activity-empty';
    empty.textContent = t('activity.empty');
    container.replaceChildren(empty);
    return;
  }
  container.replaceChildren(...entries.map(activityRow));
}
