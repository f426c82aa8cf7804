// Put before the program's own script, inside it: each run an instance of
// the wasm compiled once, as the script ran (embedded_wasm.js).
if (kalmentroWasm.module) {
    Module['instantiateWasm'] = (imports, receiveInstance) => {
        const instance = new WebAssembly.Instance(kalmentroWasm.module, imports);
        receiveInstance(instance);
        return instance.exports;
    };
} else {
    Module['wasmBinary'] = kalmentroWasm.bytes;
}
