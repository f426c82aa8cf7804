// The link to the program: what it calls (web_terminal.cpp, as
// Module.link), what the keys send it, and what the page's tests read of
// it, each asked of the file that owns it.
import { discardInput, pressBreak, queueText, takeBreak, takeBytes } from './input_queue.js';
import { allShown, write } from './output.js';
import { ended, running } from './run.js';
import { speech } from './speech.js';
import { arrived, wait, waitsOnShownScreen } from './wait.js';

export const link = {
    wait,
    takeBytes,
    takeBreak,
    discardInput,
    write,
    ended,

    type(text) {
        queueText(text);
        arrived();
    },
    pressBreak() {
        pressBreak();
        arrived();
    },

    get running() {
        return running;
    },
    get allShown() {
        return allShown();
    },
    get waitsOnShownScreen() {
        return waitsOnShownScreen();
    },
    // Whether the program waits, or has ended, with all shown and its words out.
    get idle() {
        return !speech.waiting && (waitsOnShownScreen() || (!running && allShown()));
    },
};
