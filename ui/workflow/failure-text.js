// What a failed Create or Open shows: a full disk or quota in the user's
// words (the browser words it in English, e.g. a scratch file's write: "The
// disk is full."), else the failure's own message, already worded.
import { t } from '../i18n/i18n.js';

export function failureMessage(error) {
  if (error?.name === 'QuotaExceededError') return t('error.noSpace');
  if (error && typeof error.message === 'string' && error.message !== '') return error.message;
  return String(error);
}
