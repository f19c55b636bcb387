// One vault card of the File manager grid. Cards are cloned from a template
// built once, then filled with the record's values as plain text.
import { t } from '../i18n/i18n.js';
import { recordKey } from '../../engine/record-read.js';
import { cardContent } from './fm-card-content.js';

function el(tag, className, ...children) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  node.append(...children);
  return node;
}

// `glyph` names the icon the stylesheet draws before the element's content.
const GLYPH = (name) => ` win-fm-glyph win-fm-glyph--${name}`;

function button(className, action, ...children) {
  const node = el('button', className, ...children);
  node.type = 'button';
  node.dataset.action = action;
  return node;
}

let template = null;

function cardTemplate() {
  if (template) return template;
  const name = el('div', 'win-fm-card__name');
  name.dataset.role = 'name';
  const meta = el('div', 'win-fm-card__meta');
  meta.dataset.role = 'meta';
  const menu = button(`win-icon-btn win-fm-card__menu${GLYPH('more')}`, 'menu');
  menu.setAttribute('aria-haspopup', 'menu');
  const top = el(
    'div',
    'win-fm-card__top',
    el('span', `win-fm-card__tile${GLYPH('lock')}`),
    el('div', 'win-fm-card__info', name, meta),
    menu,
  );
  const badges = el('div', 'win-fm-card__badges');
  badges.dataset.role = 'badges';
  const actions = el(
    'div',
    'win-fm-card__actions',
    button(`win-btn win-btn--accent win-fm-card__open${GLYPH('lock')}`, 'open'),
    button(`win-icon-btn win-fm-card__download${GLYPH('download')}`, 'download'),
    button(`win-icon-btn is-danger win-fm-card__delete${GLYPH('trash')}`, 'delete'),
  );
  // The card's place in the list, for a screen reader only (see buildVaultCard).
  const place = el('span', '');
  place.dataset.role = 'place';
  place.hidden = true;
  template = el('article', 'win-fm-card', top, badges, actions, place);
  return template;
}

const TONE_CLASS = { danger: 'is-danger', warning: 'is-warning' };

export function badgeElement({ label, tone }) {
  const badge = el('span', 'win-fm-badge');
  if (TONE_CLASS[tone]) badge.classList.add(TONE_CLASS[tone]);
  badge.dataset.tone = tone;
  badge.textContent = label;
  return badge;
}

// `texts` holds the per-render translations so 1,000 cards look them up once.
export function currentCardTexts() {
  return {
    open: t('fm.open'),
    download: t('fm.download'),
    delete: t('fm.delete'),
    menu: t('fm.menu'),
    rulesNote: t('rules.localBadge'),
    rulesNoteLong: t('rules.localNote'),
  };
}

// Ids that tie a card's controls to its name and place, unique in the page.
let serial = 0;

// `place`: the card's place in the list as a screen reader hears it ("Vault
// 2 of 40"). Orca says nothing of aria-posinset and aria-setsize, nor of the
// article a control lies in, so each control of the card is described by the
// card's name and place, which it speaks with the control.
export function buildVaultCard(record, now, texts = currentCardTexts(), place = '') {
  const card = cardTemplate().cloneNode(true);
  const key = recordKey(record);
  card.dataset.id = key === null ? '' : String(key);
  // A record an older version stored under a number is still opened and deleted by that number.
  if (typeof key === 'number') card.dataset.keyType = 'number';
  const content = cardContent(record, now);
  const nameLine = card.querySelector('[data-role="name"]');
  nameLine.textContent = content.name;
  nameLine.title = content.title;
  card.querySelector('[data-role="meta"]').textContent = content.meta;
  const badges = card.querySelector('[data-role="badges"]');
  badges.append(...content.badges.map(badgeElement));
  // Its rules bind this copy in this app only: the card says so beside them.
  if (content.rulesNote) {
    const note = el('span', 'win-fm-rules-note');
    note.textContent = texts.rulesNote;
    note.title = texts.rulesNoteLong;
    badges.append(note);
  }
  card.querySelector('[data-action="open"]').textContent = texts.open;
  card.querySelector('[data-action="download"]').title = texts.download;
  card.querySelector('[data-action="delete"]').title = texts.delete;
  card.querySelector('[data-action="menu"]').title = texts.menu;
  serial += 1;
  nameLine.id = `fmCardName${serial}`;
  const placeLine = card.querySelector('[data-role="place"]');
  placeLine.id = `fmCardPlace${serial}`;
  placeLine.textContent = place;
  for (const control of card.querySelectorAll('button')) {
    control.setAttribute('aria-describedby', `${nameLine.id} ${placeLine.id}`);
  }
  return card;
}
