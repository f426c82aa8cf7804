// The page around the program: one xterm.js terminal, whose buffer is the
// screen (screen.js), shown as its grid or as the text view (text_view.js,
// fit.js), and spoken through a live region (speech.js); the keys typed
// into it (keys.js) kept for the program from the moment the page loads
// (input_queue.js, run.js), which it takes and writes to through the link
// (link.js). Here: the start of a run, and of another. Nothing is fetched
// and nothing is stored.
import { againButton } from './elements.js';
import { layOut } from './fit.js';
import { holdBackKeysDown, openTerminal } from './keys.js';
import './keyboard_words.js';
import { link } from './link.js';
import { whenShown } from './output.js';
import { begin, failedToStart, giveInputBack, running } from './run.js';
import { restartDrawn, terminal } from './screen.js';
import { speech } from './speech.js';
import { textView } from './text_view.js';

function start() {
    begin();
    holdBackKeysDown();
    speech.restart();
    restartDrawn();
    if (typeof createKalmentro !== 'function') {
        failedToStart('its script is missing');
        return;
    }
    try {
        const program = { link, onAbort: failedToStart };
        createKalmentro(program); // an instance of the wasm compiled as the script ran
        // Started here rather than by the glue, which would end its start
        // with an exit thrown as main first waits: a page's first throw
        // costs its first screen a few milliseconds.
        program._main(0, 0);
    } catch (failure) {
        failedToStart(failure);
    }
}

// A new run in the same page: a new instance of the program, from the
// script already loaded, and the keyboard given back to the terminal.
againButton.addEventListener('click', () => {
    terminal.reset();
    giveInputBack();
    start();
    terminal.focus();
});

const afterPaint = (action) => requestAnimationFrame(() => setTimeout(action));

layOut(); // before the first screen: the view it shows in, and the grid's size
// The program's script runs as soon as it has come (async), mostly before
// this one, its wasm compiled as it ran. The grid is built before the
// program's first screen, and draws it in its next frame; the text view
// shows it before the grid is built, which then is. The keyboard goes to
// the terminal once the screen is seen: its focus would hold the screen
// back by a few milliseconds. Should the program come later, the terminal
// opens at once, with the keyboard, so that keys typed until then are
// kept; should it not come, the page's load says so.
if (typeof createKalmentro === 'function') {
    if (!textView.shown) {
        openTerminal();
    }
    start();
    whenShown(() => afterPaint(() => {
        if (!terminal.element) {
            openTerminal();
        }
        afterPaint(() => {
            if (running) {
                terminal.focus();
            }
        });
    }));
} else {
    openTerminal();
    terminal.focus();
    window.addEventListener('load', start);
}
// Where the page's tests and the bench read the screen and the program's state.
Object.assign(window, { terminal, link });
