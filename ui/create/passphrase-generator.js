// The passphrase generator of the Create view: a number of words chosen by
// the user, drawn from the interface language's list (English: the EFF large
// list, 7,776 words, as zxcvbn-ts's common dictionary carries it; Italian:
// the BIP-39 Italian list, 2,048 words). The passphrase is shown once, with
// Copy and "Use as password"; it lives only in the page's fields, and is
// cleared from the box once used or replaced. Nothing logs or stores it.
import italianWords from 'bip39/src/wordlists/italian.json' with { type: 'json' };
import { getLanguage, t } from '../i18n/i18n.js';
import { generatePassphrase, passphraseBits } from '../../engine/passphrase.js';

// The list of `language`; the English one comes with the estimator's module, on first use.
export async function wordListFor(language) {
  if (language === 'it') return italianWords;
  return (await import('./zxcvbn-estimator.js')).englishPassphraseWords;
}

// `fields`: the generator's elements and the two password fields; `copy(text)`
// writes the clipboard and resolves once done.
export function setupPassphraseGenerator(fields, { copy, onCopied, onCopyFailed }) {
  const { button, count, box, text, bits, copyButton, useButton, password, confirm } = fields;
  if (!button || !box || !text) return;
  const hide = () => {
    text.textContent = '';
    if (bits) bits.textContent = '';
    box.hidden = true;
  };
  button.addEventListener('click', async () => {
    const words = await wordListFor(getLanguage());
    const n = Number(count?.value);
    const phrase = generatePassphrase(words, n, { separator: '-' });
    text.textContent = phrase;
    if (bits) {
      const amount = Math.floor(passphraseBits(words.length, phrase.split('-').length));
      bits.textContent = t('passphrase.bits', { n: amount });
    }
    box.hidden = false;
  });
  copyButton?.addEventListener('click', async () => {
    try {
      await copy(text.textContent);
      onCopied?.();
    } catch {
      onCopyFailed?.();
    }
  });
  useButton?.addEventListener('click', () => {
    for (const field of [password, confirm]) {
      if (!field) continue;
      field.value = text.textContent;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }
    hide();
    password?.focus();
  });
  return { hide };
}
