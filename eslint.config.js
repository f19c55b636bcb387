// ESLint looks for faults only; Prettier owns the layout, so no rule here is about spacing or quotes.
import js from '@eslint/js';
import globals from 'globals';

// Page globals that read like ordinary local names: a missing declaration of `name` or `event`
// would otherwise silently pick up window.name or the deprecated window.event.
const confusingBrowserGlobals = [
  'event',
  'name',
  'status',
  'length',
  'origin',
  'parent',
  'top',
  'self',
  'opener',
  'closed',
  'close',
  'open',
  'stop',
  'find',
  'print',
  'blur',
  'focus',
  'scroll',
  'frames',
  'external',
  'screen',
  'history',
  'location',
].map((global) => ({ name: global, message: `Use window.${global} if the page's own is meant.` }));

export default [
  {
    ignores: ['build/', 'build-*/', 'node_modules/', 'tests/artifacts/', 'tests/host/fixtures/'],
  },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
      // A name used before its `let`/`const`/`class` in the same scope throws at run time.
      'no-use-before-define': ['error', { functions: false, classes: false, variables: false }],
      'no-template-curly-in-string': 'error',
      'no-self-compare': 'error',
      'no-unmodified-loop-condition': 'error',
      'no-unreachable-loop': 'error',
      'array-callback-return': 'error',
      'no-constructor-return': 'error',
      'no-throw-literal': 'error',
      'no-new-wrappers': 'error',
      'no-implied-eval': 'error',
      'no-eval': 'error',
      'no-var': 'error',
      'prefer-const': ['error', { destructuring: 'all' }],
      eqeqeq: ['error', 'always', { null: 'ignore' }],
    },
  },
  // The page: the UI document's modules run in the web view (or a browser), never in Node.
  {
    files: ['ui/**/*.js', 'engine/**/*.js', 'store/**/*.js'],
    ignores: ['**/*.test.js', 'engine/fixtures/**'],
    languageOptions: { globals: globals.browser },
    rules: { 'no-restricted-globals': ['error', ...confusingBrowserGlobals] },
  },
  // Node: unit tests beside the code, their fixtures, the build scripts and this file.
  {
    files: ['**/*.test.js', '**/*.test.mjs', 'engine/fixtures/**', 'scripts/**', 'packaging/**/*.mjs', '*.config.js'],
    languageOptions: { globals: globals.node },
  },
  // Drivers of a browser or the host: Node code that also hands functions to the page to run there.
  {
    files: ['tests/**', 'bench/**'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    // `(0, eval)(source)` is how a test hands a function's source to the page it drives.
    rules: { 'no-eval': ['error', { allowIndirect: true }] },
  },
];
