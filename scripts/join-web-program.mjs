// Joins the program's script for the web page: the wasm in the string that
// embedded_wasm.js leaves for it, one byte per character, as UTF-8, then
// emscripten's glue; both minified by esbuild. Base64 would take a third
// more bytes, and compress worse.
// Usage: node join-web-program.mjs EMBEDDED.js GLUE.js PROGRAM.wasm OUTPUT.js
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const [embeddedPath, gluePath, wasmPath, outputPath] = process.argv.slice(2);
const esbuild = createRequire(import.meta.url)('esbuild');
const Placeholder = '"KALMENTRO_WASM"';

// A JavaScript string literal of the bytes: each the character of its
// value, but for those a literal may not hold as they are.
const Escapes = { 0x0a: '\\n', 0x0d: '\\r', 0x22: '\\"', 0x5c: '\\\\' };
function literalOf(bytes) {
    let text = '"';
    for (const byte of bytes) {
        text += Escapes[byte] ?? String.fromCharCode(byte);
    }
    return `${text}"`;
}

// The glue's own properties, which nothing outside it names, shortened too:
// those of its exception records and of its Asyncify runtime.
const GlueProperties = new RegExp(`^(set_|get_)|^(${['excPtr', 'add_ref', 'release_ref', 'callStackNameToId',
    'callStackIdToName', 'callStackId', 'exportCallStack', 'handleSleepReturnValue', 'asyncPromiseHandlers',
    'sleepCallbacks', 'getCallStackId', 'instrumentWasmExports', 'maybeStopUnwind', 'allocateData', 'setDataHeader',
    'setDataRewindFunc', 'getDataRewindFunc', 'doRewind', 'handleSleep', 'handleAsync', 'whenDone', 'currData',
    'StackSize'].join('|')})$`);
const minified = (text, options = {}) => esbuild.transformSync(text, { minify: true, target: 'es2020', ...options }).code;
const parts = minified(readFileSync(embeddedPath, 'utf8')).split(Placeholder);
if (parts.length !== 2) {
    throw new Error(`${embeddedPath}: ${parts.length - 1} places for the wasm, not one`);
}
// The glue without its exports for CommonJS and AMD: the page loads it as a
// classic script, where they never run.
const ModuleExports = /\nif \(typeof exports === 'object' && typeof module === 'object'\)\n[^]*$/;
const glue = readFileSync(gluePath, 'utf8');
if (!ModuleExports.test(glue)) {
    throw new Error(`${gluePath}: no exports for CommonJS and AMD at its end`);
}
// Begun with a byte order mark, which a browser takes over any other word on
// the script's encoding: a server that calls it Latin-1 would break the wasm;
// then the hint that has Chromium compile all the glue's functions while the
// script streams in, off the page's thread: a run calls most of them.
writeFileSync(outputPath, `\ufeff//# allFunctionsCalledOnLoad\n${parts.join(literalOf(readFileSync(wasmPath)))}${
    minified(glue.replace(ModuleExports, '\n'), { mangleProps: GlueProperties })}`, 'utf8');
