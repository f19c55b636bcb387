// The File manager's drawing code bundled twice for a page that already runs
// the application: over the vault store as it is now, and over the
// version-1 store (whole records in one object store) taken from git at the
// commit before the store was split, on a database of its own
// (V1_DB_NAME), so both can be measured side by side in one page.
// window.storePaths = { current, v1 }: each { render, setSearch, setSort, count }.
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { ROOT } from '../../tests/support/browser.mjs';

export const V1_DB_NAME = 'VelmoraBenchV1';

const git = (...args) => execFileSync('git', args, { cwd: ROOT, encoding: 'utf8' });

// The last commit whose store was version 1.
export function v1Commit() {
  const split = git('log', '--format=%H', '-n1', '-S', 'DB_VERSION = 2', '--', 'store/vault-store.js').trim();
  if (!split) throw new Error('no commit introduces the version-2 store');
  return git('rev-parse', `${split}^`).trim();
}

export async function bundleStorePaths() {
  const commit = v1Commit();
  const oldStore = git('show', `${commit}:store/vault-store.js`).replace(
    "DB_NAME = 'VelmoraDB'",
    `DB_NAME = ${JSON.stringify(V1_DB_NAME)}`,
  );
  if (!oldStore.includes(V1_DB_NAME)) throw new Error('the version-1 store names no VelmoraDB');
  const oldRender = git('show', `${commit}:ui/filemanager/fm-render.js`);
  // The version-1 render fills the grid as it did then.
  const oldBatches = git('show', `${commit}:ui/filemanager/fm-batches.js`);
  const filemanager = join(ROOT, 'ui', 'filemanager');
  const entry = `
    import * as current from './fm-render.js';
    import * as v1 from 'v1:fm-render';
    import * as state from './fm-state.js';
    import { dbCountVaults } from '../../store/vault-store.js';
    import { dbGetAll } from 'v1:store';
    const paths = (render, count) => ({ render, count, setSearch: state.setFmSearchTerm, setSort: state.setFmSortMode });
    window.storePaths = {
      current: paths(current.renderFileManager, dbCountVaults),
      v1: paths(v1.renderFileManager, async () => (await dbGetAll()).length),
    };
  `;
  const oldModules = {
    name: 'version-1 modules',
    setup(b) {
      b.onResolve({ filter: /^v1:/ }, (args) => ({ path: args.path, namespace: 'v1' }));
      b.onResolve({ filter: /vault-store\.js$/ }, (args) =>
        args.namespace === 'v1' ? { path: 'v1:store', namespace: 'v1' } : undefined,
      );
      b.onResolve({ filter: /fm-batches\.js$/ }, (args) =>
        args.namespace === 'v1' ? { path: 'v1:batches', namespace: 'v1' } : undefined,
      );
      const sources = { 'v1:store': oldStore, 'v1:batches': oldBatches };
      b.onLoad({ filter: /.*/, namespace: 'v1' }, (args) => ({
        contents: sources[args.path] ?? oldRender,
        resolveDir: filemanager,
        loader: 'js',
      }));
    },
  };
  const result = await build({
    stdin: { contents: entry, resolveDir: filemanager, sourcefile: 'store-paths-entry.js' },
    bundle: true,
    format: 'iife',
    write: false,
    plugins: [oldModules],
    logLevel: 'warning',
  });
  return { commit, script: result.outputFiles[0].text };
}
