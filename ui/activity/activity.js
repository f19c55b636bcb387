// The Activity view's list, drawn from the stored log whenever the log
// changes, the view is entered or the language changes; entries are plain text.
import './activity.css';
import { t, onLanguageApplied } from '../i18n/i18n.js';
import { onViewShown } from '../frame/index.js';
import { readActivityLog, onActivityChanged } from '../../store/activity-store.js';

const CONTAINER_ID = 'activityLogDesktop';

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

export function initActivityView() {
  onActivityChanged(renderActivity);
  onViewShown('activity', renderActivity);
  onLanguageApplied(renderActivity);
}
