// ESLint's rules for the page (tools/web) and its tests (tests/web), run by
// `make lint`: the recommended set, no-undef and no-unused-vars among them.
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  {ignores: ['**/node_modules/']},
  js.configs.recommended,
  {
    rules: {
      'no-unused-vars': ['error', {args: 'after-used', caughtErrors: 'none'}],
    },
  },
  // The page's modules, bundled by build_page.js.
  {
    files: ['tools/web/page/**/*.js'],
    languageOptions: {sourceType: 'module', globals: globals.browser},
  },
  // Scripts for the page and for node alike.
  {
    files: ['tools/web/plugin_host.js', 'tools/web/page_core.js'],
    languageOptions: {sourceType: 'commonjs', globals: {...globals.browser, ...globals.node}},
  },
  // Node programs; the tests hand functions to the browser to run there.
  {
    files: ['tools/web/build_page.js', 'tools/web/eslint.config.js', 'tests/web/**/*.js'],
    languageOptions: {sourceType: 'commonjs', globals: {...globals.node, ...globals.browser}},
  },
];
