// Put before the program's own script, inside it: the program has no
// fetch, so it reads its embedded wasm straight from the script rather than
// fetching a data: address, which the page's policy forbids.
// eslint-disable-next-line no-unused-vars -- the glue's own code reads it
var fetch;
