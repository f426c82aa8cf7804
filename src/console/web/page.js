'use strict';
// The page around the program: one xterm.js terminal, whose buffer is the
// screen, shown as its grid or as the text view, and spoken through a live
// region; the keys typed into it kept from the moment the page loads; and
// the program's side of the terminal (Module.page, used by
// web_terminal.cpp). Nothing is fetched and nothing is stored.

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

// The palette by the indexes the program's colours come as.
const palette = [
    pcTheme.black, pcTheme.red, pcTheme.green, pcTheme.yellow, pcTheme.blue, pcTheme.magenta, pcTheme.cyan,
    pcTheme.white, pcTheme.brightBlack, pcTheme.brightRed, pcTheme.brightGreen, pcTheme.brightYellow,
    pcTheme.brightBlue, pcTheme.brightMagenta, pcTheme.brightCyan, pcTheme.brightWhite,
];

// The page's own words, shown and spoken.
const Words = {
    ended: 'The questionnaire has ended.',
    couldNotStart: (failure) => `The questionnaire could not start (${failure}).`,
    askedAgain: 'Not accepted; asked again:',
    input: 'Keys for the questionnaire',
};

// What a phone's keyboard may send as an edit of the input rather than as
// a key, and the key's bytes.
const EditBytes = {
    insertLineBreak: '\r',
    insertParagraph: '\r',
    deleteContentBackward: '\x7f',
};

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

const endedLine = document.getElementById('ended');
const endedWords = document.getElementById('ended-words');
const againButton = document.getElementById('again');
const switchButton = document.getElementById('switch-view');
const screenView = document.getElementById('screen');
const spoken = document.getElementById('spoken');
// What the input is described with while the run takes keys.
const RunningWords = 'running-words hear-again-words';

// Run once the terminal shows all it was sent and the text view has it too.
const shownWaiters = [];
function whenShown(action) {
    if (link.writesPending === 0 && !textView.pending) {
        action();
    } else {
        shownWaiters.push(action);
    }
}

// The text view follows the buffer once the writes are done: at once where
// it is seen, and where the grid is seen, after the grid's next frame, so
// that the grid shows as soon as it would alone.
function writesDone() {
    const update = () => {
        textView.pending = false;
        textView.update();
        shownWaiters.splice(0).forEach((action) => action());
    };
    if (document.body.classList.contains('text-view')) {
        update();
    } else if (!textView.pending) {
        textView.pending = true;
        requestAnimationFrame(() => setTimeout(update));
    }
}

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
    // Whether the program waits with nothing left to take, the screen shows all it wrote and its words are out.
    get idle() {
        const waiting = this.wake !== null && !this.timed && !this.hasEvent();
        return this.writesPending === 0 && !textView.pending && !speech.waiting && (waiting || !this.running);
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
            whenShown(() => speech.waitsForKey());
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
    write(bytes) {
        this.writesPending += 1;
        terminal.write(bytes, () => {
            this.writesPending -= 1;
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
        terminal.textarea.removeAttribute('aria-describedby');
        // The focus on the screen, where a screen reader reads the result,
        // rather than on the page as a whole.
        screenView.focus({ preventScroll: true });
        endedWords.textContent = Words.ended;
        endedLine.classList.add('shown');
        whenShown(() => speech.ended());
    },
};

// What the program's bytes say beyond the cells: that the screen was
// cleared (a new screen begins) and whether the cursor shows.
const drawn = { cleared: false, cursorShown: true };
terminal.parser.registerCsiHandler({ final: 'J' }, (params) => {
    if (params[0] === 2) {
        drawn.cleared = true;
    }
    return false;
});
terminal.parser.registerCsiHandler({ prefix: '?', final: 'h' }, (params) => {
    drawn.cursorShown ||= params.includes(25);
    return false;
});
terminal.parser.registerCsiHandler({ prefix: '?', final: 'l' }, (params) => {
    drawn.cursorShown &&= !params.includes(25);
    return false;
});

// The rows of the terminal's buffer: per row its cells' characters and
// colours, and where the cursor is.
function bufferRows() {
    const buffer = terminal.buffer.active;
    const cell = buffer.getNullCell();
    const rows = [];
    for (let y = 0; y < terminal.rows; y += 1) {
        const line = buffer.getLine(buffer.viewportY + y);
        const cells = [];
        for (let x = 0; x < terminal.cols; x += 1) {
            line.getCell(x, cell);
            cells.push({
                character: cell.getChars() || ' ',
                color: cell.isFgPalette() ? palette[cell.getFgColor()] : pcTheme.foreground,
            });
        }
        rows.push(cells);
    }
    return { rows, cursor: drawn.cursorShown ? { row: buffer.cursorY, column: buffer.cursorX } : null };
}

const screenLines = () => bufferRows().rows
    .map((cells) => cells.map((cell) => cell.character).join('').trim())
    .filter((text) => text.length > 0);

// The indent of a row's leading spaces where the view may be narrower than
// 80 columns. A few spaces are the text's own layout (an option's second
// line): kept, but for a text that would fit without them. More centre the
// row: they shrink with the room left, so that the row stays about centred
// and never goes onto a second line where its text alone fits.
const LayoutIndent = 4;
function indent(spaces, length) {
    return spaces <= LayoutIndent
        ? `clamp(0ch, max(100% - ${length}ch, (${length}ch - 100%) * 1000), ${spaces}ch)`
        : `clamp(0ch, calc((100% - ${length}ch) * ${spaces / (terminal.cols - length)}), ${spaces}ch)`;
}

// The text view: the buffer's rows as lines of text in the document, at
// the browser's own text size, each row indented as above; each row a
// paragraph, which every browser gives screen readers as an object of its own.
const textView = {
    rowElements: Array.from({ length: 25 }, () => {
        const element = document.createElement('p');
        element.className = 'row';
        screenView.append(element);
        return element;
    }),
    shownRows: [],
    pending: false, // an update waits for the grid's next frame

    update() {
        const { rows, cursor } = bufferRows();
        rows.forEach((cells, y) => {
            const cursorColumn = cursor?.row === y ? cursor.column : -1;
            let end = cells.length;
            while (end > 0 && cells[end - 1].character === ' ' && end - 1 !== cursorColumn) {
                end -= 1;
            }
            let start = 0;
            while (start < end && cells[start].character === ' ' && start !== cursorColumn) {
                start += 1;
            }
            const key = JSON.stringify([start, cursorColumn, cells.slice(start, end)]);
            if (this.shownRows[y] !== key) {
                this.shownRows[y] = key;
                this.drawRow(this.rowElements[y], cells, start, end, cursorColumn);
            }
        });
        if (cursor && document.body.classList.contains('text-view')) {
            (screenView.querySelector('.cursor') ?? this.rowElements[cursor.row]).scrollIntoView({ block: 'nearest' });
        }
    },
    drawRow(element, cells, start, end, cursorColumn) {
        const spans = [];
        for (let x = start; x < end; x += 1) {
            const last = spans[spans.length - 1];
            const isCursor = x === cursorColumn;
            if (last && !isCursor && !last.isCursor && last.color === cells[x].color) {
                last.text += cells[x].character;
            } else {
                spans.push({ text: cells[x].character, color: cells[x].color, isCursor });
            }
        }
        const nodes = spans.map((span) => {
            const node = document.createElement('span');
            node.textContent = span.text;
            node.style.color = span.color;
            if (span.isCursor) {
                node.className = 'cursor';
            }
            return node;
        });
        // A line break ends a row's text, so that screen readers never take
        // two rows for one line.
        element.replaceChildren(...nodes, ...(nodes.length > 0 ? [document.createElement('br')] : []));
        element.style.paddingLeft = start === 0 ? '' : indent(start, end - start);
    },
};

// The spoken side: each new screen once, whole, when the program waits
// for a key; a question asked again after a refused answer in a few
// words; typed keys are the input's own echo. A screen goes into the live
// region as one element, which screen readers speak as one message, in
// order (line by line, Firefox's events for all but the last line are
// dropped, and Chromium's come out shuffled). It goes in once the program
// has waited a moment: a screen reader behind on the text view's many
// changes drops what comes with them, and Chromium drops a message that
// replaces another too soon; a screen passed on the way is not said. The
// region is atomic, read whole on each change: Chromium tells only the
// words that differ from the message before (a refusal shares its prompt).
// The message leaves the region once the screen reader has taken it, so
// that reading the page meets the screen once, in the text view.
const SaidAfter = 400; // milliseconds
const HeardWithin = 3000;
const speech = {
    lastScreen: [],
    saying: null, // the message on its way to the region
    clearing: null,

    get waiting() {
        return this.saying !== null;
    },
    say(lines) {
        clearTimeout(this.saying);
        this.saying = setTimeout(() => {
            this.saying = null;
            let words = lines.join('\n');
            if (spoken.textContent === words) {
                words += '\u00a0'; // the same words again are still news
            }
            const message = document.createElement('div');
            message.textContent = words;
            spoken.replaceChildren(message);
            clearTimeout(this.clearing);
            this.clearing = setTimeout(() => spoken.replaceChildren(), HeardWithin);
        }, SaidAfter);
    },
    // A screen drawn after a clear: new, or the same question asked again
    // (its lines the last ones of the screen said before).
    newScreen() {
        drawn.cleared = false;
        const lines = screenLines();
        const previous = this.lastScreen;
        this.lastScreen = lines;
        const again = lines.length > 0 && lines.length <= previous.length
            && lines.every((line, index) => line === previous[previous.length - lines.length + index]);
        return again ? [`${Words.askedAgain} ${lines[lines.length - 1]}`] : lines;
    },
    waitsForKey() {
        if (link.running && drawn.cleared) {
            this.say(this.newScreen());
        }
    },
    ended() {
        this.say([...(drawn.cleared ? this.newScreen() : []), Words.ended]);
    },
    restart() {
        this.lastScreen = [];
        drawn.cleared = false;
    },
};

// Keys held down when a run starts (the Enter that pressed the button)
// never reach it: their repeats are dropped until they are let go.
const keysDown = new Set();
let heldAtStart = new Set();
window.addEventListener('keydown', (event) => {
    if (!event.repeat) {
        heldAtStart.delete(event.code);
        keysDown.add(event.code);
    }
}, true);
window.addEventListener('keyup', (event) => {
    keysDown.delete(event.code);
    heldAtStart.delete(event.code);
}, true);
window.addEventListener('blur', () => keysDown.clear());

function typed(data) {
    if (link.running) {
        link.type(data);
    }
}

terminal.onData(typed);
// Pause is the break key, with Ctrl (Ctrl+Break, "Cancel" on Windows) or
// without. Tab is the browser's: it leaves the terminal (WebKitGTK names
// Shift+Tab no key, only its place on the keyboard).
terminal.attachCustomKeyEventHandler((event) => {
    if (event.type !== 'keyup' && heldAtStart.has(event.code)) {
        event.preventDefault();
        return false;
    }
    if (event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab')) {
        return false;
    }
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

// The window's room as it is seen: less the on-screen keyboard, where one is up.
function visibleRoom() {
    const visual = window.visualViewport;
    const height = visual ? Math.min(window.innerHeight, visual.height * visual.scale) : window.innerHeight;
    return { width: window.innerWidth, height, top: visual && visual.scale === 1 ? visual.offsetTop : 0 };
}

// The largest font with which the whole grid and the line below it fit the window.
function fitToWindow(room) {
    const fits = (grid) => grid.width <= room.width
        && grid.height <= room.height - endedLine.getBoundingClientRect().height;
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

// The grid while its characters are at least as large as the text view's,
// otherwise the text view; or the view chosen with the button, for this visit.
let chosenView = null;
function layOut() {
    const room = visibleRoom();
    const main = document.querySelector('main');
    main.style.top = `${room.top}px`;
    main.style.height = `${room.height}px`;
    fitToWindow(room);
    const textSize = parseFloat(getComputedStyle(screenView).fontSize);
    const view = chosenView ?? (terminal.options.fontSize >= textSize ? 'grid' : 'text');
    if (document.body.classList.contains('text-view') !== (view === 'text')) {
        document.body.classList.toggle('text-view', view === 'text');
        switchButton.setAttribute('aria-pressed', String(view === 'text'));
        fitToWindow(room); // the line below may take another height in the other view
        textView.update();
    }
}

function start() {
    link.running = true;
    heldAtStart = new Set(keysDown);
    speech.restart();
    drawn.cursorShown = true;
    terminal.options.disableStdin = false;
    terminal.textarea.disabled = false;
    terminal.textarea.setAttribute('aria-describedby', RunningWords);
    endedLine.classList.remove('shown');
    terminal.focus();
    const failed = (failure) => {
        link.running = false;
        endedWords.textContent = Words.couldNotStart(failure);
        endedLine.classList.add('shown');
        speech.say([endedWords.textContent]);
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
// A toggle: pressed while the text view shows.
switchButton.addEventListener('click', () => {
    chosenView = document.body.classList.contains('text-view') ? 'grid' : 'text';
    layOut();
});
// A click or tap anywhere gives the terminal the keyboard again (on a touch
// screen, the on-screen one); a key pressing the switch leaves the focus on
// it, where its new state is heard. Pointer events, not mouse events: with a
// listener for a click, Chromium and Firefox have screen readers call every
// text under it clickable.
window.addEventListener('pointerup', (event) => {
    if (link.running && event.target !== againButton) {
        terminal.focus();
    }
});
window.addEventListener('resize', layOut);
window.visualViewport?.addEventListener('resize', layOut);
window.visualViewport?.addEventListener('scroll', layOut);

layOut(); // before the terminal opens, so that it draws once, at its size
terminal.open(document.getElementById('terminal'));
// One keyboard for both views: the terminal's input, which a phone's
// keyboard may also edit (Enter and Backspace as input events).
terminal.textarea.setAttribute('autocomplete', 'off');
terminal.textarea.setAttribute('aria-label', Words.input);
terminal.textarea.setAttribute('aria-describedby', RunningWords);
terminal.textarea.addEventListener('beforeinput', (event) => {
    const bytes = EditBytes[event.inputType];
    if (bytes !== undefined) {
        event.preventDefault();
        typed(bytes);
    }
});
// A right click on the text view (with nothing selected to copy) finds the
// input under the pointer, so that the browser's menu for it offers to paste
// there, as xterm.js does on the grid.
window.addEventListener('pointerdown', (event) => {
    if (event.button !== 2 || !link.running || !screenView.contains(event.target) || String(window.getSelection())) {
        return;
    }
    const input = terminal.textarea;
    document.body.classList.add('input-under-pointer');
    Object.assign(input.style, {
        position: 'fixed', left: `${event.clientX - 10}px`, top: `${event.clientY - 10}px`, width: '20px', height: '20px',
    });
    input.focus();
    event.preventDefault(); // else the press takes the focus off it again, and Firefox's menu gives it no way back
    setTimeout(() => {
        document.body.classList.remove('input-under-pointer');
        Object.assign(input.style, { position: '', left: '', top: '', width: '', height: '' });
    }, 200);
});
terminal.focus();
link.running = true; // keys typed from here on are kept for the program
document.addEventListener('DOMContentLoaded', start);
