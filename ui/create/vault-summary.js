// Summary of the shown vault (the last one created) in the details pane: a
// card in the Preview panel and the rows of the Details panel. Labels are
// taken in the UI language of the moment; the language pass draws both again.
import { t } from '../i18n/i18n.js';
import { formatBytes, formatDate } from '../i18n/format.js';
import { createIcon } from '../feedback/icon.js';
import { displayText } from '../feedback/display-text.js';

let shownVault = null;

// The four rows shared by the card and the Details panel.
export function summaryRows(doc) {
  return {
    size: formatBytes(doc.size),
    security: `AES-${doc.keyLength}-GCM`,
    expiry: doc.expiresAt ? formatDate(doc.expiresAt) : t('details.none'),
    opens: Number(doc.maxOpens) > 0 ? `${doc.maxOpens} max` : t('create.unlimited'),
  };
}

function element(doc, tag, className, text) {
  const el = doc.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function buildSummaryCard(page, vault) {
  const rows = summaryRows(vault);
  const card = element(page, 'div', 'win-file-card win-vault-summary');
  const head = element(page, 'div', 'win-file-card__head');
  const icon = element(page, 'span', 'win-file-card__tile');
  icon.append(createIcon('lock'));
  const titles = element(page, 'div', 'win-file-card__titles');
  titles.append(
    element(page, 'div', 'win-file-card__name', displayText(vault.fileName)),
    element(page, 'div', 'win-file-card__meta', vault.mimeType ?? ''),
  );
  head.append(icon, titles);
  card.append(head);
  for (const [labelKey, value] of [
    ['details.size', rows.size],
    ['details.security', rows.security],
    ['details.expiry', rows.expiry],
    ['details.opens', rows.opens],
  ]) {
    const row = element(page, 'div', 'win-file-card__row');
    row.append(
      element(page, 'span', 'win-file-card__label', t(labelKey)),
      element(page, 'span', 'win-file-card__value', value),
    );
    card.append(row);
  }
  return card;
}

export function updateInspectorDetails(vault, page = document) {
  const rows = summaryRows(vault);
  const values = {
    detailFileName: displayText(vault.fileName),
    detailFileType: vault.mimeType ?? '',
    detailSize: rows.size,
    detailSecurity: rows.security,
    detailExpiry: rows.expiry,
    detailOpens: rows.opens,
  };
  for (const [id, value] of Object.entries(values)) {
    const el = page.getElementById(id);
    if (!el) continue;
    // The keyed placeholders of the empty panel must not be relabelled over
    // the vault's values by the next language pass.
    el.removeAttribute('data-i18n');
    el.textContent = value;
  }
}

// Shows `vault` in the Preview panel's card and the Details panel, and keeps
// it as the shown vault. Without an argument, redraws the shown vault.
export function renderVaultSummary(vault = shownVault, page = document) {
  if (!vault) return;
  shownVault = vault;
  const preview = page.getElementById('vaultPreview');
  if (preview) preview.replaceChildren(buildSummaryCard(page, vault));
  updateInspectorDetails(vault, page);
}
