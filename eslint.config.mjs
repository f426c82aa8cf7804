// ESLint over the project's JavaScript (make test-lint): the page's
// scripts, the tests and their kit, the bench and the build's scripts.
// ESLint's recommended rules, none of them switched off; below, what each
// kind of file is given by what it runs beside.
import js from '@eslint/js';
import globals from 'globals';

export default [
    { ignores: ['build/'] },
    js.configs.recommended,
    { linterOptions: { reportUnusedDisableDirectives: 'error' } },
    {
        // Bundled into one script, beside xterm.js's and the program's, whose
        // globals it reads.
        files: ['src/console/web/page/*.js'],
        languageOptions: {
            sourceType: 'module',
            globals: { ...globals.browser, Terminal: 'readonly', createKalmentro: 'readonly' },
        },
    },
    {
        // Put before the program's script (embedded_wasm.js) or inside it.
        files: ['src/console/web/*.js'],
        languageOptions: { sourceType: 'script', globals: { WebAssembly: 'readonly' } },
    },
    {
        // Inside the program's script (cmake/web_page.cmake): they see the
        // glue's Module and the wasm embedded_wasm.js holds.
        files: ['src/console/web/no_fetch.js', 'src/console/web/compiled_wasm.js'],
        languageOptions: { globals: { Module: 'readonly', kalmentroWasm: 'readonly' } },
    },
    {
        // Node's, and the browser's in the functions handed to a page to run
        // there, with the two names the page sets on its window for the tests
        // (src/console/web/page/main.js).
        files: ['**/*.mjs'],
        languageOptions: { globals: { ...globals.node, ...globals.browser, terminal: 'readonly', link: 'readonly' } },
    },
];
