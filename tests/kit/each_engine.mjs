// The browser tests' frame: a file's tests once for each engine, bounded in
// time, in a browser of the engine's own, launched before they run and
// closed after them.
import { after, before, describe } from 'node:test';
import { engines, launch } from './browser.mjs';

const EngineTimeout = 300_000;

// `body(engine, browser)` defines the tests; `browser` opens contexts in
// the engine's browser once it is launched.
export function forEachEngine(body) {
    for (const engine of engines) {
        describe(engine, { timeout: EngineTimeout }, () => {
            let launched;
            before(async () => { launched = await launch(engine); });
            after(async () => { await launched.close(); });
            body(engine, { newContext: (options) => launched.newContext(options) });
        });
    }
}
