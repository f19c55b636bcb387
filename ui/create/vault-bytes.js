// The saved form of a vault document: its compact JSON text as UTF-8 bytes,
// ready for the host's write or a download. WebKitGTK turns a large string
// into bytes fastest with encodeInto on an exactly sized buffer; the size is
// known cheaply because the Base64 members are ASCII, so only the other
// members can hold characters of more than one UTF-8 byte.
import { serializeVault, VAULT_MEDIA_TYPE } from '../../engine/vault-format.js';

const BASE64_MEMBERS = ['salt', 'iv', 'ciphertext'];

export function serializeVaultBytes(doc) {
  const encoder = new TextEncoder();
  const text = serializeVault(doc);
  const rest = { ...doc };
  for (const member of BASE64_MEMBERS) if (typeof rest[member] === 'string') rest[member] = '';
  const restText = serializeVault(rest);
  const bytes = new Uint8Array(text.length + encoder.encode(restText).length - restText.length);
  const { read, written } = encoder.encodeInto(text, bytes);
  // A member that is not the Base64 it should be: take the plain way.
  if (read !== text.length || written !== bytes.length) return encoder.encode(text);
  return bytes;
}

// Bytes together with their media type: what the save-out takes besides a Blob.
export function vaultFileContent(doc) {
  return { bytes: serializeVaultBytes(doc), type: VAULT_MEDIA_TYPE };
}
