// A small test page carrying the vault engine (with the interface's words as
// its message source, as the page installs them) and its two Create-view
// helpers, bundled with esbuild and served from 127.0.0.1 so that Web Crypto
// is available. Used by the engine's browser tests and by bench/engine; it
// does not depend on the application's page.
import { build } from 'esbuild';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { ROOT } from '../support/browser.mjs';

const ENTRY = `
import * as base64 from './engine/base64.js';
import * as format from './engine/vault-format.js';
import * as crypto from './engine/crypto.js';
import * as aes from './engine/aes-gcm.js';
import * as expiry from './engine/expiry.js';
import * as levels from './engine/security-levels.js';
import * as i18n from './ui/i18n/i18n.js';
import { formatDate } from './ui/i18n/format.js';
import { setMessageSource } from './engine/messages.js';
import * as securityLevel from './ui/create/security-level.js';
import * as expiryField from './ui/create/expiry-field.js';
import * as cases from './engine/fixtures/base64-cases.js';
setMessageSource({ t: i18n.t, formatDate });
window.velmoraEngine = { base64, format, crypto, aes, expiry, levels, i18n, securityLevel, expiryField, cases };
`;

const BODY = `
<span id="securityLevelLabel">AES-256-GCM</span>
<input id="securityLevel" type="range" min="0" max="2" step="1" value="2">
<p id="securityLevelDescription" data-i18n="create.securityDesc"></p>
<span id="statusEncryption"></span>
<input id="expiresAt" type="datetime-local">
`;

// The engine as one IIFE script that sets window.velmoraEngine.
export async function bundleEngine(target = ['chrome120']) {
  const result = await build({
    stdin: { contents: ENTRY, resolveDir: ROOT, sourcefile: 'engine-test-entry.js' },
    bundle: true,
    format: 'iife',
    target,
    write: false,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

// Serves the page at / ; other paths answer 404.
export async function startEnginePage() {
  const script = (await bundleEngine()).replace(/<\/script/gi, '<\\/script');
  const html =
    `<!doctype html><html lang="it"><head><meta charset="utf-8"><title>engine</title></head>` +
    `<body>${BODY}<script>${script}</script></body></html>`;
  const server = createServer((req, res) => {
    if (new URL(req.url, 'http://localhost').pathname !== '/') {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(html);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

export const ENGINE_ROOT = join(ROOT, 'engine');
