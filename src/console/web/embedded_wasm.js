// Put before the program's own script, outside it: the wasm, which the
// build puts in the string below one byte per character (the script is
// UTF-8, so a byte above 127 takes two), rather than fetched; compiled as
// soon as the script runs, while the page's other scripts may still load.
// Should it not compile, the program is given the bytes, and fails as it
// would with them.
// eslint-disable-next-line no-unused-vars -- compiled_wasm.js reads it
const kalmentroWasm = (() => {
    const embedded = 'KALMENTRO_WASM';
    const bytes = new Uint8Array(embedded.length);
    for (let index = 0; index < embedded.length; index += 1) {
        bytes[index] = embedded.charCodeAt(index);
    }
    try {
        return { bytes, module: new WebAssembly.Module(bytes) };
    } catch {
        return { bytes, module: null };
    }
})();
