// The program's writes on their way to the screen. What it writes until it
// next waits goes to the terminal in one write: xterm.js parses each write
// on its own, and a screen comes in many. The text view follows once the
// writes are drawn.
import { terminal } from './screen.js';
import { textView } from './text_view.js';

const unwritten = [];
let writesPending = 0;
let textViewPending = false; // its update waits for the grid's next frame
const shownWaiters = [];

// Whether the terminal and the text view show all the program wrote.
export const allShown = () => writesPending === 0 && !textViewPending;

// Run once the terminal shows all it was sent and the text view has it too.
export function whenShown(action) {
    if (allShown()) {
        action();
    } else {
        shownWaiters.push(action);
    }
}

// The text view follows the buffer once the writes are done: at once where
// it is seen or before the grid is built, and where the grid is seen,
// after the grid's next frame, so that the grid shows as soon as it would
// alone. Writes made meanwhile are not shown yet: what waits for them
// waits for their end.
function writesDone() {
    const update = () => {
        textViewPending = false;
        textView.update();
        if (allShown()) {
            shownWaiters.splice(0).forEach((action) => action());
        }
    };
    if (textView.shown || !terminal.element) {
        update();
    } else if (!textViewPending) {
        textViewPending = true;
        requestAnimationFrame(() => setTimeout(update));
    }
}

export function write(bytes) {
    writesPending += 1;
    if (unwritten.push(bytes) === 1) {
        queueMicrotask(writeOut);
    }
}

function writeOut() {
    const parts = unwritten.splice(0);
    const joined = new Uint8Array(parts.reduce((length, part) => length + part.length, 0));
    parts.reduce((at, part) => {
        joined.set(part, at);
        return at + part.length;
    }, 0);
    terminal.write(joined, () => {
        writesPending -= parts.length;
        if (writesPending === 0) {
            writesDone();
        }
    });
}
