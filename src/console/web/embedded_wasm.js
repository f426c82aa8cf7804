// Put before the program's own script, inside it: the wasm, which the
// build puts in the string below one byte per character (the script is
// UTF-8, so a byte above 127 takes two), rather than fetched.
const embedded = 'KALMENTRO_WASM';
const wasm = new Uint8Array(embedded.length);
for (let index = 0; index < embedded.length; index += 1) {
    wasm[index] = embedded.charCodeAt(index);
}
Module['wasmBinary'] = wasm;
