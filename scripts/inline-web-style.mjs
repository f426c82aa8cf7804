// Writes the page's index.html with its own style inside, minified, in
// place of the link to it: one request fewer before the first screen, and
// fewer bytes than the style in a file of its own.
// Usage: node inline-web-style.mjs INDEX.html STYLE.css OUTPUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';
import { createRequire } from 'node:module';

const [htmlPath, stylePath, outputPath] = process.argv.slice(2);
const esbuild = createRequire(import.meta.url)('esbuild');
const link = `<link rel="stylesheet" href="${basename(stylePath)}">`;
const html = readFileSync(htmlPath, 'utf8');
if (html.split(link).length !== 2) {
    throw new Error(`${htmlPath}: not one ${link}`);
}
const style = esbuild.transformSync(readFileSync(stylePath, 'utf8'), { loader: 'css', minify: true }).code.trim();
writeFileSync(outputPath, html.replace(link, () => `<style>${style}</style>`));
