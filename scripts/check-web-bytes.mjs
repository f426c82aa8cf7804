// The bytes of the web page as a server sends them: every file the page
// loads (index.html and the files it names), each compressed by gzip -9,
// with the program's own share (all but xterm.js and its style) apart.
// Fails when the whole passes the page's budget.
// Usage: node check-web-bytes.mjs PAGE-FOLDER
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PageBytesBudget } from '../bench/web_budget.mjs';

const folder = process.argv[2];
const page = readFileSync(join(folder, 'index.html'), 'utf8');
const loaded = ['index.html', ...[...page.matchAll(/(?:src|href)="([^":]+)"/g)].map((match) => match[1])];
let raw = 0;
let compressed = 0;
let own = 0;
const rows = loaded.map((file) => {
    const bytes = readFileSync(join(folder, file));
    const size = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    compressed += size;
    own += file.startsWith('xterm.') ? 0 : size;
    return `| ${file} | ${bytes.length} | ${size} |`;
});
console.log(['| file | raw | gzip -9 |', '|---|---|---|', ...rows, `| total | ${raw} | ${compressed} |`,
    `| the program's own (all but xterm.js and xterm.css) | | ${own} |`].join('\n'));
if (compressed > PageBytesBudget) {
    console.error(`check-web-bytes: the page's files come to ${compressed} B compressed, more than ${PageBytesBudget} B`);
    process.exit(1);
}
