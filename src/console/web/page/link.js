// The link to the program: the keyboard and the screen as it sees them
// (Module.page, used by web_terminal.cpp). Keys wait here until the
// program takes them; what it writes goes to the terminal, and the text
// view follows once the writes are drawn.
import { endedLine, endedWords, screenView, Words } from './elements.js';
import { terminal } from './screen.js';
import { speech } from './speech.js';
import { textView } from './text_view.js';

const BreakByte = 0x1c; // Ctrl+\, the break key as on POSIX
const utf8 = new TextEncoder();

// Run once the terminal shows all it was sent and the text view has it too.
const shownWaiters = [];
export function whenShown(action) {
    if (link.allShown) {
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
        textView.pending = false;
        textView.update();
        if (link.allShown) {
            shownWaiters.splice(0).forEach((action) => action());
        }
    };
    if (textView.shown || !terminal.element) {
        update();
    } else if (!textView.pending) {
        textView.pending = true;
        requestAnimationFrame(() => setTimeout(update));
    }
}

export const link = {
    running: false,
    chunks: [],
    offset: 0,
    breakPending: false,
    wake: null,
    timed: false, // the wait has a time limit (the Esc wait)
    writesPending: 0,

    hasEvent() {
        return this.breakPending || this.chunks.length > 0;
    },
    // Whether the terminal and the text view show all the program wrote.
    get allShown() {
        return this.writesPending === 0 && !textView.pending;
    },
    // Whether the program waits for a key with nothing left to take, on a screen shown whole.
    get waitsOnShownScreen() {
        return this.running && this.wake !== null && !this.timed && !this.hasEvent() && this.allShown;
    },
    // Whether the program waits, or has ended, with all shown and its words out.
    get idle() {
        return !speech.waiting && (this.waitsOnShownScreen || (!this.running && this.allShown));
    },
    arrived() {
        if (this.wake) {
            this.wake();
        }
    },
    type(data) {
        const parts = data.split(String.fromCharCode(BreakByte));
        parts.forEach((part, index) => {
            if (index > 0) {
                this.breakPending = true;
            }
            if (part.length > 0) {
                this.chunks.push(utf8.encode(part));
            }
        });
        this.arrived();
    },
    pressBreak() {
        this.breakPending = true;
        this.arrived();
    },

    // 1 when something arrived, 0 when the time ran out (-1: no limit).
    wait(milliseconds) {
        if (this.hasEvent()) {
            return 1;
        }
        this.timed = milliseconds >= 0;
        const waited = new Promise((resolve) => {
            const timer = milliseconds >= 0 ? setTimeout(() => {
                this.wake = null;
                resolve(0);
            }, milliseconds) : null;
            this.wake = () => {
                clearTimeout(timer);
                this.wake = null;
                resolve(1);
            };
        });
        if (!this.timed) {
            whenShown(() => {
                if (this.running) {
                    speech.waitsForKey(() => this.waitsOnShownScreen);
                }
            });
        }
        return waited;
    },
    takeBytes(room) {
        const taken = new Uint8Array(room);
        let length = 0;
        while (length < room && this.chunks.length > 0) {
            const chunk = this.chunks[0];
            const count = Math.min(room - length, chunk.length - this.offset);
            taken.set(chunk.subarray(this.offset, this.offset + count), length);
            length += count;
            this.offset += count;
            if (this.offset === chunk.length) {
                this.chunks.shift();
                this.offset = 0;
            }
        }
        return taken.subarray(0, length);
    },
    takeBreak() {
        const pending = this.breakPending;
        this.breakPending = false;
        return pending;
    },
    discardInput() {
        this.chunks = [];
        this.offset = 0;
    },
    // What the program writes until it next waits goes to the terminal in
    // one write: xterm.js parses each write on its own, and a screen comes
    // in many.
    unwritten: [],
    write(bytes) {
        this.writesPending += 1;
        if (this.unwritten.push(bytes) === 1) {
            queueMicrotask(() => this.writeOut());
        }
    },
    writeOut() {
        const parts = this.unwritten.splice(0);
        const joined = new Uint8Array(parts.reduce((length, part) => length + part.length, 0));
        parts.reduce((at, part) => {
            joined.set(part, at);
            return at + part.length;
        }, 0);
        terminal.write(joined, () => {
            this.writesPending -= parts.length;
            if (this.writesPending === 0) {
                writesDone();
            }
        });
    },
    // The last screen stays; no key changes it, and the focus stays where it was
    // put: starting again is a deliberate press of the button.
    ended() {
        this.running = false;
        this.discardInput();
        this.breakPending = false;
        terminal.options.disableStdin = true;
        terminal.textarea.disabled = true; // a click no longer gives it the keyboard
        terminal.textarea.setAttribute('aria-hidden', 'true'); // no screen reader calls it the keys' way in
        // The focus on the screen, where a screen reader reads the result,
        // rather than on the page as a whole.
        screenView.focus({ preventScroll: true });
        endedWords.textContent = Words.ended;
        endedLine.classList.add('shown');
        whenShown(() => speech.ended());
    },
};
