// What a vault card shows, as plain texts, from a stored record. Records come
// from foreign files: members of the wrong type count as absent, and names
// are drawn neutralised and cut (the record keeps them whole).
import { formatBytes, formatDate } from '../i18n/format.js';
import { hasLocalRules, vaultBadges } from '../../engine/expiry.js';
import { numberMember, recordLabel, textMember } from '../../engine/record-read.js';
import { displayText } from '../feedback/display-text.js';

// The tooltip shows more of a long name than the card, still bounded.
export const TOOLTIP_MAX_CHARS = 1024;

export function cardContent(record, now = Date.now()) {
  const label = recordLabel(record);
  return {
    name: displayText(label),
    title: displayText(label, TOOLTIP_MAX_CHARS),
    meta: `${formatBytes(numberMember(record?.size) ?? 0)} · ${formatDate(textMember(record?.createdAt))}`,
    badges: vaultBadges(record, now),
    rulesNote: hasLocalRules(record),
  };
}
