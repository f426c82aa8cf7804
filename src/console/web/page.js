'use strict';
// The page around the program: one xterm.js terminal, the keys typed into
// it kept from the moment the page loads, and the program's side of the
// terminal (Module.page, used by web_terminal.cpp). Nothing is fetched and
// nothing is stored.

// The PC's text-mode palette.
const pcTheme = {
    background: '#000000',
    foreground: '#aaaaaa',
    cursor: '#aaaaaa',
    cursorAccent: '#000000',
    black: '#000000',
    blue: '#0000aa',
    green: '#00aa00',
    cyan: '#00aaaa',
    red: '#aa0000',
    magenta: '#aa00aa',
    yellow: '#aa5500',
    white: '#aaaaaa',
    brightBlack: '#555555',
    brightBlue: '#5555ff',
    brightGreen: '#55ff55',
    brightCyan: '#55ffff',
    brightRed: '#ff5555',
    brightMagenta: '#ff55ff',
    brightYellow: '#ffff55',
    brightWhite: '#ffffff',
};

const BreakByte = 0x1c; // Ctrl+\, the break key as on POSIX
const utf8 = new TextEncoder();

const terminal = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    theme: pcTheme,
    fontFamily: 'monospace',
    cursorStyle: 'underline',
    cursorBlink: false,
    drawBoldTextInBrightColors: false,
});

// The keyboard and the screen as the program sees them.
const link = {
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
    // Whether the program waits with nothing left to take and the screen shows all it wrote.
    get idle() {
        const waiting = this.wake !== null && !this.timed && !this.hasEvent();
        return this.writesPending === 0 && (waiting || !this.running);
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
        return new Promise((resolve) => {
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
    write(bytes) {
        this.writesPending += 1;
        terminal.write(bytes, () => {
            this.writesPending -= 1;
        });
    },
    ended() {
        this.running = false;
        this.discardInput();
        this.breakPending = false;
        terminal.options.disableStdin = true;
        terminal.textarea.disabled = true; // a click no longer gives it the keyboard
        terminal.blur();
        endedLine.classList.add('shown');
        againButton.focus();
    },
};

const endedLine = document.getElementById('ended');
const againButton = document.getElementById('again');

terminal.onData((data) => {
    if (link.running) {
        link.type(data);
    }
});
// Pause is the break key, with Ctrl (Ctrl+Break, "Cancel" on Windows) or without.
terminal.attachCustomKeyEventHandler((event) => {
    if (event.key !== 'Pause' && event.key !== 'Cancel') {
        return true;
    }
    if (event.type === 'keydown' && link.running) {
        link.pressBreak();
    }
    return false;
});

// The size of the grid with a font size, worked out as xterm.js works it out
// (the font's metrics, cells in whole device pixels), without drawing it.
const metrics = document.createElement('canvas').getContext('2d');
function gridSize(fontSize) {
    metrics.font = `${fontSize}px ${terminal.options.fontFamily}`;
    const measured = metrics.measureText('W');
    const ratio = window.devicePixelRatio;
    const cellHeight = Math.ceil((measured.fontBoundingBoxAscent + measured.fontBoundingBoxDescent) * ratio);
    return {
        width: Math.round((measured.width * ratio * terminal.cols) / ratio),
        height: Math.round((cellHeight * terminal.rows) / ratio),
    };
}

// The largest font with which the whole grid and the line below it fit the window.
function fitToWindow() {
    const room = {
        width: window.innerWidth,
        height: window.innerHeight - endedLine.getBoundingClientRect().height,
    };
    const fits = (grid) => grid.width <= room.width && grid.height <= room.height;
    let size = 1;
    while (fits(gridSize(size + 1))) {
        size += 1;
    }
    terminal.options.fontSize = size;
    // Should the grid drawn be larger than worked out, smaller until it fits.
    const screen = terminal.element?.querySelector('.xterm-screen');
    while (screen && size > 1 && !fits(screen.getBoundingClientRect())) {
        size -= 1;
        terminal.options.fontSize = size;
    }
}

function start() {
    link.running = true;
    terminal.options.disableStdin = false;
    terminal.textarea.disabled = false;
    endedLine.classList.remove('shown');
    terminal.focus();
    const failed = (failure) => {
        link.running = false;
        endedLine.firstElementChild.textContent = `The questionnaire could not start (${failure}).`;
        endedLine.classList.add('shown');
    };
    if (typeof createKalmentro !== 'function') {
        failed('its script is missing');
        return;
    }
    try {
        createKalmentro({ page: link, onAbort: failed }); // compiled and started at once
    } catch (failure) {
        failed(failure);
    }
}

// A new run in the same page: a new instance of the program, from the script already loaded.
againButton.addEventListener('click', () => {
    terminal.reset();
    start();
});
// A click or tap anywhere gives the terminal the keyboard again (on a touch screen, the on-screen one).
document.addEventListener('click', (event) => {
    if (link.running && event.target !== againButton) {
        terminal.focus();
    }
});
window.addEventListener('resize', fitToWindow);

fitToWindow();
terminal.open(document.getElementById('terminal'));
terminal.focus();
link.running = true; // keys typed from here on are kept for the program
document.addEventListener('DOMContentLoaded', start);
