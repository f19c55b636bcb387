// The activity log's line for an action just completed: the moment, fixed in
// the interface language in force now, then the message, already translated.
// The Activity view follows the log's changes and redraws by itself.
import { formatDate } from '../i18n/format.js';
import { addActivityEntry } from '../../store/activity-store.js';

export function logActivity(message) {
  addActivityEntry(`${formatDate(new Date())} - ${message}`);
}
