import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  importSpecifiers,
  layerOf,
  layerViolations,
  projectImports,
  ruleBroken,
  sharedFolderCycle,
} from './import-layers.js';

test('every form of import is found, and nothing else', () => {
  const source = [
    "import './main.css';",
    "import { a, b as c } from '../i18n/i18n.js';",
    'import * as format from "./format.js";',
    'import {',
    '  one,',
    '  two,',
    "} from '../../engine/vault-format.js';",
    "import Default, { named } from './x.js';",
    "export { toast } from './toast.js';",
    "export * from './all.js';",
    "  const lazy = () => import('@noble/ciphers/aes.js');",
    "const { t } = await import('../ui/i18n/i18n.js');",
    "// import { commented } from './not-an-import.js';",
    "export function from() { return 'import from \\'./nothing.js\\''; }",
    'export { kept };',
    "const text = 'velmora://app/index.html';",
  ].join('\n');
  assert.deepEqual(importSpecifiers(source), [
    './main.css',
    '../i18n/i18n.js',
    './format.js',
    '../../engine/vault-format.js',
    './x.js',
    './toast.js',
    './all.js',
    '@noble/ciphers/aes.js',
    '../ui/i18n/i18n.js',
  ]);
});

test('which import breaks which rule', () => {
  const ok = null;
  const cases = [
    ['engine/crypto.js', 'engine/messages.js', ok],
    ['engine/crypto.js', 'ui/i18n/i18n.js', 'the engine imports nothing outside engine/'],
    ['engine/crypto.js', 'store/vault-store.js', 'the engine imports nothing outside engine/'],
    ['store/vault-store.js', 'engine/vault-format.js', ok],
    ['store/activity-store.js', 'store/preferences.js', ok],
    ['store/vault-store.js', 'ui/i18n/i18n.js', 'the store imports only the engine'],
    ['ui/workflow/workflow-frame.js', 'ui/feedback/index.js', ok],
    ['ui/workflow/workflow-frame.js', 'store/activity-store.js', ok],
    ['ui/feedback/modal.js', 'ui/create/index.js', 'a shared folder never imports a view'],
    ['ui/open/open-handler.js', 'ui/workflow/workflow-frame.js', ok],
    ['ui/open/open-handler.js', 'ui/open/preview.js', ok],
    ['ui/open/open-handler.js', 'ui/create/progress.js', 'a view never imports another view'],
    ['ui/share/drop-anywhere.js', 'ui/main.js', 'nothing imports the composition root'],
    ['ui/main.js', 'ui/share/index.js', ok],
    ['ui/main.js', 'tests/support/browser.mjs', 'ui/ imports nothing outside engine/, store/ and ui/'],
    ['ui/create/index.js', 'ui/shell/index.js', 'ui/shell is neither a shared nor a view folder'],
    ['ui/shell/index.js', 'ui/i18n/i18n.js', 'ui/shell is neither a shared nor a view folder'],
  ];
  for (const [from, to, expected] of cases) {
    assert.equal(ruleBroken(layerOf(from), layerOf(to)), expected, `${from} -> ${to}`);
  }
});

test('a cycle among the shared folders is found, however long', () => {
  const edge = (file, target) => ({ file, specifier: target, target });
  const acyclic = [
    edge('ui/workflow/a.js', 'ui/frame/index.js'),
    edge('ui/frame/index.js', 'ui/feedback/index.js'),
    edge('ui/workflow/a.js', 'ui/feedback/index.js'),
    edge('ui/feedback/modal.js', 'ui/feedback/icon.js'),
    edge('ui/create/index.js', 'ui/workflow/a.js'),
  ];
  assert.equal(sharedFolderCycle(acyclic), null);
  const cyclic = [...acyclic, edge('ui/feedback/toast.js', 'ui/workflow/b.js')];
  assert.deepEqual(sharedFolderCycle(cyclic), ['workflow', 'frame', 'feedback', 'workflow']);
  assert.deepEqual(layerViolations(cyclic), [
    'the shared folders import each other in a cycle: workflow -> frame -> feedback -> workflow',
  ]);
});

test('the modules of engine/, store/ and ui/ keep the rule', () => {
  const edges = projectImports();
  // The scan reads the real tree: the composition root's imports are in it.
  const fromRoot = edges.filter((edge) => edge.file === 'ui/main.js').map((edge) => edge.target);
  assert.ok(fromRoot.includes('engine/messages.js') && fromRoot.includes('ui/share/index.js'), fromRoot.join(', '));
  assert.deepEqual(layerViolations(edges), []);
});
