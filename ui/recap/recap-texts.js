// The recap's own wording, in the PDF language (any value but "en" is Italian).
// These sentences belong to the printed page, not to the interface table.
const TEXTS = {
  en: {
    title: 'Vault Recap',
    warning: 'Contains the vault password. Store this PDF safely.',
    maxExpiry: 'Maximum allowed expiration: 1 day.',
    sectionFile: 'Protected file',
    sectionRules: 'Security rules',
    sectionAccess: 'Access and sharing',
    name: 'Name',
    type: 'Type',
    size: 'Size',
    created: 'Created',
    expiration: 'Expiration',
    opens: 'Opens',
    security: 'Security',
    vaultId: 'Vault ID',
    password: 'Password',
    shareLink: 'Share link',
    none: 'None',
    unlimited: 'Unlimited',
  },
  it: {
    title: 'Vault Recap',
    warning: 'Contiene la password del vault. Conserva questo PDF in un posto sicuro.',
    maxExpiry: 'Scadenza massima consentita: 1 giorno.',
    sectionFile: 'File protetto',
    sectionRules: 'Regole di sicurezza',
    sectionAccess: 'Accesso e condivisione',
    name: 'Nome',
    type: 'Tipo',
    size: 'Dimensione',
    created: 'Creato',
    expiration: 'Scadenza',
    opens: 'Aperture',
    security: 'Sicurezza',
    vaultId: 'ID vault',
    password: 'Password',
    shareLink: 'Link condivisione',
    none: 'Nessuna',
    unlimited: 'Illimitate',
  },
};

export function recapTexts(pdfLang) {
  return pdfLang === 'en' ? TEXTS.en : TEXTS.it;
}
