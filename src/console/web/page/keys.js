// The keys: from a desktop's keyboard or a phone's, into the terminal's
// one input, and on to the program as bytes, wherever the focus is; the
// break keys; and the keyboard given back to the terminal by a click or a
// tap.
import { screenView, Words } from './elements.js';
import { link } from './link.js';
import { running } from './run.js';
import { drawn, terminal } from './screen.js';
import { waitsOnShownScreen } from './wait.js';

// The break keys: Pause, with Ctrl (Ctrl+Break, "Cancel" on Windows) or
// without, taken as it is pressed; and Ctrl+\ as on POSIX, taken from the
// byte xterm.js types for it.
const isPause = (key) => key === 'Pause' || key === 'Cancel';
const BreakByte = '\x1c';

// What a phone's keyboard may send as an edit of the input rather than as
// a key, and the key's bytes.
const EditBytes = {
    insertLineBreak: '\r',
    insertParagraph: '\r',
    deleteContentBackward: '\x7f',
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

// A key pressed while the focus is elsewhere in the page (the document
// while the page starts, the text view, the margin) is the terminal's all
// the same: the same key goes to the terminal's input, the keyboard with
// it, and the terminal opens for it if it is not open yet. The browser
// keeps Tab, its shortcuts (with Ctrl, Alt or Meta, and the function
// keys), the keys that select (with Shift) and those of a composition; a
// button keeps the focus, and the keys that press it.
const NamedKey = /^(Enter|Backspace|Escape|Delete|Insert|Home|End|Page(Up|Down)|Arrow(Up|Down|Left|Right))$/;
const isTerminalKey = ({ key, ctrlKey, altKey, metaKey, shiftKey }) => isPause(key)
    || (ctrlKey && key === '\\')
    || (!ctrlKey && !altKey && !metaKey && (key.length === 1 || NamedKey.test(key))
        && !(shiftKey && /^(Home|End|Page|Arrow)/.test(key)));

window.addEventListener('keydown', (event) => {
    const { key, target } = event;
    const onButton = target.closest?.('button');
    if (!running || target === terminal.textarea || !isTerminalKey(event)
        || (onButton && (key === 'Enter' || key === ' '))) {
        return;
    }
    event.preventDefault(); // its own text goes nowhere: the copy below types it
    event.stopPropagation();
    if (!terminal.element) {
        openTerminal();
    }
    if (!onButton) {
        terminal.focus();
    }
    // As the browser makes them: the keydown, then, unless it was taken, a character's keypress.
    const input = terminal.textarea;
    if (input.dispatchEvent(new KeyboardEvent('keydown', event)) && key.length === 1) {
        const charCode = key.charCodeAt(0);
        input.dispatchEvent(new KeyboardEvent('keypress', { key, charCode, keyCode: charCode, cancelable: true }));
    }
}, true);

export function holdBackKeysDown() {
    heldAtStart = new Set(keysDown);
}

// At a pause (the program waits with its cursor hidden: any key goes on),
// a composition's first character goes on at once, as its key would; the
// rest of that composition, committed later, goes nowhere.
let compositionTaken = false;
function takeCompositionAtPause({ data }) {
    if (!compositionTaken && data && waitsOnShownScreen() && !drawn.cursorShown) {
        compositionTaken = true;
        send([...data][0]);
    }
}

function typed(data) {
    if (running && !compositionTaken) {
        send(data);
    }
}

// To the program: the byte of Ctrl+\ as the break key, the rest as typed.
function send(data) {
    data.split(BreakByte).forEach((text, index) => {
        if (index > 0) {
            link.pressBreak();
        }
        if (text.length > 0) {
            link.type(text);
        }
    });
}

// xterm.js lets the key after a dead key or a lone AltGr through untyped,
// for the character the two compose; a key that makes no character has
// none to wait for, and goes as it would without them.
const makesNoCharacter = ({ key }) => NamedKey.test(key) || /^F\d+$/.test(key);

// Text selected in either view stays selected, for the browser to copy: by
// its menu, a phone's, or its copy keys, which then are not the program's.
const hasSelection = () => terminal.hasSelection() || String(getSelection()) !== '';
const isCopyKey = ({ key, ctrlKey, altKey, metaKey, shiftKey }) => ctrlKey && !altKey && !metaKey && !shiftKey
    && (key === 'c' || key === 'Insert');

terminal.onData(typed);
// Tab is the browser's: it leaves the terminal (WebKitGTK names Shift+Tab
// no key, only its place on the keyboard).
terminal.attachCustomKeyEventHandler((event) => {
    if (event.type !== 'keyup' && heldAtStart.has(event.code)) {
        event.preventDefault();
        return false;
    }
    if (event.type === 'keydown' && isCopyKey(event) && hasSelection()) {
        return false; // the browser's copy
    }
    if (event.type === 'keydown' && makesNoCharacter(event)) {
        terminal._core._unprocessedDeadKey = false; // not in its public API; the version is pinned
    }
    if (event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab')) {
        return false;
    }
    if (!isPause(event.key)) {
        return true;
    }
    if (event.type === 'keydown' && running) {
        link.pressBreak();
    }
    return false;
});

// The grid's selection, wherever the focus is (after the end, on the text
// view), is what the browser copies when the document has none.
window.addEventListener('copy', (event) => {
    if (!event.defaultPrevented && terminal.hasSelection() && String(getSelection()) === '') {
        event.clipboardData.setData('text/plain', terminal.getSelection());
        event.preventDefault();
    }
});

// A click or tap anywhere else, with nothing selected, gives the terminal
// the keyboard again (on a touch screen, the on-screen one). Pointer and
// touch events, not mouse events: with a listener for a click, Chromium and
// Firefox have screen readers call every text under it clickable. A tap's
// own mouse events, which would take the focus off the terminal again, are
// not made.
window.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'touch' && running && !event.target.closest?.('button') && !hasSelection()) {
        terminal.focus();
    }
});
window.addEventListener('touchend', (event) => {
    if (running && event.cancelable && !event.target.closest?.('button') && !hasSelection()) {
        event.preventDefault();
        terminal.focus();
    }
});

// The terminal in the page: one keyboard for both views, the terminal's
// input, which a phone's keyboard may also edit (Enter and Backspace as
// input events).
export function openTerminal() {
    terminal.open(document.getElementById('terminal'));
    const input = terminal.textarea;
    input.setAttribute('autocomplete', 'off');
    // Named once the focus has left it and Orca has followed (speech.js):
    // a description given while Orca's focus is on it is said at once.
    input.addEventListener('focusout', () => setTimeout(() => {
        input.setAttribute('aria-label', Words.input);
        input.setAttribute('aria-describedby', 'running-words hear-again-words');
    }, 500), { once: true });
    input.addEventListener('compositionupdate', takeCompositionAtPause);
    // After xterm.js's own send of the committed text, a task after the composition's end.
    input.addEventListener('compositionend', () => setTimeout(() => setTimeout(() => { compositionTaken = false; })));
    input.addEventListener('beforeinput', (event) => {
        const bytes = EditBytes[event.inputType];
        if (bytes !== undefined) {
            event.preventDefault();
            typed(bytes);
        }
    });
}

// A right click on the text view (with nothing selected to copy) finds the
// input under the pointer, so that the browser's menu for it offers to paste
// there, as xterm.js does on the grid; the input comes with the grid, a
// frame after the first screen.
window.addEventListener('pointerdown', (event) => {
    if (event.button !== 2 || !running || !terminal.textarea || !screenView.contains(event.target)
        || String(window.getSelection())) {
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
