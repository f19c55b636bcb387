// The one-way rule of the page's modules, checked on their import statements.
//
//   engine/             imports nothing outside engine/
//   store/              imports engine/ only
//   ui/<shared folder>  imports shared folders, store/ and engine/; the shared
//                       folders never import each other in a cycle
//   ui/<view folder>    imports its own folder, shared folders, store/ and
//                       engine/, never another view
//   ui/main.js          the composition root: imports anything
//
// ui/host/ is the one shared folder that talks to the desktop host (bridge
// calls, host events); it imports only i18n/ and feedback/ of the others, so
// any of them may import it without a cycle.
//
// Packages (`@noble/ciphers`, `node:test`) are not layers and are allowed
// anywhere. Tests beside the code follow the rule of their folder.
//
//   node scripts/import-layers.js     prints every import that breaks the rule
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const SHARED_FOLDERS = Object.freeze([
  'i18n',
  'feedback',
  'frame',
  'workflow',
  'saveout',
  'fonts',
  'a11y',
  'host',
]);
export const VIEW_FOLDERS = Object.freeze(['create', 'open', 'filemanager', 'recap', 'activity', 'share']);
const SCANNED = ['engine', 'store', 'ui'];

// Static imports and re-exports (the names never hold a quote or a semicolon,
// so a match cannot run past its statement), bare imports and dynamic imports.
const STATIC = /^\s*(?:import|export)\s*(?:[\w$*{}\s,]+?\s*from\s*)?['"]([^'"]+)['"]/gm;
const DYNAMIC = /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;

// The module specifiers `source` imports, in order of appearance per kind.
export function importSpecifiers(source) {
  const found = [];
  for (const pattern of [STATIC, DYNAMIC]) {
    for (const match of source.matchAll(pattern)) found.push(match[1]);
  }
  return found;
}

// The layer a path (relative to the root, with "/") belongs to: "engine",
// "store", "ui:root", "ui:shared:<folder>", "ui:view:<folder>",
// "ui:unknown:<folder>" or "outside".
export function layerOf(path) {
  const parts = path.split('/');
  if (parts[0] === 'engine' || parts[0] === 'store') return parts[0];
  if (parts[0] !== 'ui') return 'outside';
  if (parts.length === 2) return 'ui:root';
  if (SHARED_FOLDERS.includes(parts[1])) return `ui:shared:${parts[1]}`;
  if (VIEW_FOLDERS.includes(parts[1])) return `ui:view:${parts[1]}`;
  return `ui:unknown:${parts[1]}`;
}

// Why an import from layer `from` to layer `to` breaks the rule, or null.
export function ruleBroken(from, to) {
  if (from === to || to === 'engine') return null;
  if (from === 'engine') return 'the engine imports nothing outside engine/';
  if (from === 'store') return 'the store imports only the engine';
  for (const layer of [from, to]) {
    if (layer.startsWith('ui:unknown:')) return `ui/${layer.slice(11)} is neither a shared nor a view folder`;
  }
  if (from === 'ui:root') return to === 'outside' ? 'ui/ imports nothing outside engine/, store/ and ui/' : null;
  if (to === 'store' || to.startsWith('ui:shared:')) return null;
  if (to === 'ui:root') return 'nothing imports the composition root';
  if (to.startsWith('ui:view:')) {
    return from.startsWith('ui:view:') ? 'a view never imports another view' : 'a shared folder never imports a view';
  }
  return 'ui/ imports nothing outside engine/, store/ and ui/';
}

function jsFilesUnder(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...jsFilesUnder(path));
    else if (entry.name.endsWith('.js')) files.push(path);
  }
  return files;
}

const toPosix = (path) => path.split(sep).join('/');

// Every import between our own modules: [{ file, specifier, target }], paths
// relative to `root`. Package imports are left out.
export function projectImports(root = ROOT) {
  const edges = [];
  for (const file of SCANNED.flatMap((folder) => jsFilesUnder(join(root, folder)))) {
    for (const specifier of importSpecifiers(readFileSync(file, 'utf8'))) {
      if (!specifier.startsWith('.')) continue;
      edges.push({
        file: toPosix(relative(root, file)),
        specifier,
        target: toPosix(relative(root, resolve(dirname(file), specifier))),
      });
    }
  }
  return edges;
}

// A cycle among the shared folders, as a list of folders that starts and
// ends with the same one, or null.
export function sharedFolderCycle(edges) {
  const next = new Map();
  for (const { file, target } of edges) {
    const from = layerOf(file);
    const to = layerOf(target);
    if (from === to || !from.startsWith('ui:shared:') || !to.startsWith('ui:shared:')) continue;
    if (!next.has(from)) next.set(from, new Set());
    next.get(from).add(to);
  }
  const state = new Map(); // folder -> 'open' while on the path, 'done' after
  const path = [];
  const visit = (folder) => {
    state.set(folder, 'open');
    path.push(folder);
    for (const to of next.get(folder) ?? []) {
      if (state.get(to) === 'open') return [...path.slice(path.indexOf(to)), to];
      if (!state.has(to)) {
        const cycle = visit(to);
        if (cycle) return cycle;
      }
    }
    path.pop();
    state.set(folder, 'done');
    return null;
  };
  for (const folder of next.keys()) {
    if (state.has(folder)) continue;
    const cycle = visit(folder);
    if (cycle) return cycle.map((layer) => layer.slice('ui:shared:'.length));
  }
  return null;
}

// Every broken rule, one line each.
export function layerViolations(edges) {
  const lines = [];
  for (const { file, specifier, target } of edges) {
    const reason = ruleBroken(layerOf(file), layerOf(target));
    if (reason) lines.push(`${file} imports ${specifier}: ${reason}`);
  }
  const cycle = sharedFolderCycle(edges);
  if (cycle) lines.push(`the shared folders import each other in a cycle: ${cycle.join(' -> ')}`);
  return lines;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const lines = layerViolations(projectImports());
  for (const line of lines) console.log(line);
  process.exitCode = lines.length > 0 ? 1 : 0;
}
