// The program's wait, as a promise it awaits (Asyncify): a key, the break
// key or the end of its time limit (the Esc wait) ends it.
import { hasInput } from './input_queue.js';
import { allShown, whenShown } from './output.js';
import { running } from './run.js';
import { speech } from './speech.js';

let wake = null; // ends the wait, while there is one
let timed = false; // the wait has a time limit

// Whether the program waits for a key with nothing left to take, on a screen shown whole.
export const waitsOnShownScreen = () => running && wake !== null && !timed && !hasInput() && allShown();

// 1 when something arrived, 0 when the time ran out (-1: no limit).
export function wait(milliseconds) {
    if (hasInput()) {
        return 1;
    }
    timed = milliseconds >= 0;
    const waited = new Promise((resolve) => {
        const timer = timed ? setTimeout(() => {
            wake = null;
            resolve(0);
        }, milliseconds) : null;
        wake = () => {
            clearTimeout(timer);
            wake = null;
            resolve(1);
        };
    });
    if (!timed) {
        whenShown(() => {
            if (running) {
                speech.waitsForKey(waitsOnShownScreen);
            }
        });
    }
    return waited;
}

// A key or the break key has come.
export function arrived() {
    if (wake) {
        wake();
    }
}
