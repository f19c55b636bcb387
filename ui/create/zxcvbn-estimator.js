// zxcvbn-ts with the dictionaries Create's meter uses, ready to check a
// password. Imported only by a dynamic import (password-strength.js): the
// bundle then evaluates this module, whose dictionaries are decompressed when
// evaluated, at the first password typed instead of at start-up.
import { ZxcvbnFactory } from '@zxcvbn-ts/core';
// The dictionaries one by one: the packages' indexes also bring Wikipedia
// word lists and English surnames, 1.2 MB more in the page for little.
import adjacencyGraphs from '@zxcvbn-ts/language-common/dist/adjacencyGraphs.json.mjs';
import passwords from '@zxcvbn-ts/language-common/dist/passwords.json.mjs';
import diceware from '@zxcvbn-ts/language-common/dist/diceware.json.mjs';
import englishWords from '@zxcvbn-ts/language-en/dist/commonWords.json.mjs';
import englishNames from '@zxcvbn-ts/language-en/dist/firstnames.json.mjs';
import italianWords from '@zxcvbn-ts/language-it/dist/commonWords.json.esm.js';
import italianNames from '@zxcvbn-ts/language-it/dist/firstnames.json.esm.js';
import italianSurnames from '@zxcvbn-ts/language-it/dist/lastnames.json.esm.js';

export function makeEstimator() {
  return new ZxcvbnFactory({
    dictionary: {
      passwords,
      diceware,
      'commonWords-en': englishWords,
      'firstnames-en': englishNames,
      'commonWords-it': italianWords,
      'firstnames-it': italianNames,
      'lastnames-it': italianSurnames,
    },
    graphs: adjacencyGraphs,
  });
}

// The EFF large list (7,776 words), for the English passphrase generator.
export const englishPassphraseWords = diceware;
