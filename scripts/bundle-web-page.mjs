// Bundles the page's script: its entry and the files it imports, joined
// into one classic script (a module would not load from the file system)
// and minified, its own top-level names too (the page's tests reach the
// terminal and the link as the window's). It begins with the hint that
// has Chromium compile all its functions while the script streams in, off
// the page's thread: the page calls most of them before its first screen.
// Usage: node bundle-web-page.mjs ENTRY.js OUTPUT.js
import { createRequire } from 'node:module';

const [entryPath, outputPath] = process.argv.slice(2);
const esbuild = createRequire(import.meta.url)('esbuild');
esbuild.buildSync({
    entryPoints: [entryPath],
    outfile: outputPath,
    bundle: true,
    format: 'iife',
    minify: true,
    target: 'es2020',
    banner: { js: "//# allFunctionsCalledOnLoad\n'use strict';" },
    logLevel: 'warning',
});
