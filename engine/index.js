// The vault engine: document format, cryptography, security levels, expiry
// and open limits. No DOM, no store.
export { bytesToBase64, base64ToBytes } from './base64.js';
export {
  VAULT_FORMAT,
  serializeVault,
  vaultBlob,
  createSaveName,
  exportSaveName,
  toPortableVault,
  isAcceptableVault,
  toStoredRecord,
  newVaultId,
  nowIso,
} from './vault-format.js';
export { deriveKey, encryptVault, decryptVault, VaultError } from './crypto.js';
export { SECURITY_LEVELS, selectedKeyLength, getSelectedKeyLength, setSelectedLevel } from './security-levels.js';
export {
  MAX_EXPIRY_MS,
  computeClampedExpiry,
  countOpen,
  vaultBadges,
  isExpired,
  isExhausted,
  expiryInputBounds,
} from './expiry.js';
