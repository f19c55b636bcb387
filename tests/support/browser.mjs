// Shared harness for browser tests: Debian's Chromium driven by playwright-core,
// the built UI document served from a throwaway localhost server.
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
// Each test run names its build folder (ctest sets it); build/ is the default.
export const BUILD_DIR = process.env.VELMORA_BUILD_DIR || join(ROOT, 'build');
export const UI_DOCUMENT = join(BUILD_DIR, 'ui', 'index.html');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
// The test browser is an Italian user's, whose first start is the app's
// default (Italian); a test of the first start's language asks for another.
const ITALIAN = 'it-IT';
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Serves the UI document for every path (as the host does), plus any extra
// fixed routes a test registers: { '/path': { type, body } }.
export async function startServer(extraRoutes = {}) {
  const page = await readFile(UI_DOCUMENT);
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://localhost').pathname;
    const extra = extraRoutes[path];
    if (extra) {
      res.writeHead(200, { 'Content-Type': extra.type });
      res.end(extra.body);
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

// A persistent browser profile in a fresh temporary folder; pass the same
// userDataDir again to test what survives a restart.
export async function launchPersistent(userDataDir, options = {}) {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
    locale: ITALIAN,
    viewport: options.viewport ?? { width: 1440, height: 900 },
    ...options,
  });
}

// Every context and page of this browser is an Italian user's unless it
// asks for another locale.
export async function launchBrowser(options = {}) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, ...options });
  const newContext = browser.newContext.bind(browser);
  const newPage = browser.newPage.bind(browser);
  browser.newContext = (contextOptions = {}) => newContext({ locale: ITALIAN, ...contextOptions });
  browser.newPage = (pageOptions = {}) => newPage({ locale: ITALIAN, ...pageOptions });
  return browser;
}

export async function tempDir(prefix = 'velmora-test-') {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}

// One browser + server for a test file; every test gets a fresh context
// (fresh IndexedDB and localStorage) unless it asks for a persistent one.
export async function setupApp(options = {}) {
  const server = await startServer(options.routes);
  const browser = await launchBrowser();
  async function newPage(pageOptions = {}) {
    const context = await browser.newContext({
      viewport: pageOptions.viewport ?? { width: 1440, height: 900 },
      acceptDownloads: true,
      ...pageOptions.context,
    });
    if (pageOptions.init) await context.addInitScript(pageOptions.init);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(err));
    await page.goto(server.url + (pageOptions.path ?? '/index.html'));
    return { page, context, errors };
  }
  return {
    server,
    browser,
    newPage,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
