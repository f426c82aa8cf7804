// The keys: from a desktop's keyboard or a phone's, into the terminal's
// one input, and on to the program as bytes; the break key; and the
// keyboard given back to the terminal by a click or a tap.
import { screenView, Words } from './elements.js';
import { link } from './link.js';
import { terminal } from './screen.js';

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

export function holdBackKeysDown() {
    heldAtStart = new Set(keysDown);
}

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

// A click or tap anywhere else gives the terminal the keyboard again (on a
// touch screen, the on-screen one). Pointer and touch events, not mouse
// events: with a listener for a click, Chromium and Firefox have screen
// readers call every text under it clickable. A tap's own mouse events,
// which would take the focus off the terminal again, are not made.
window.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'touch' && link.running && !event.target.closest?.('button')) {
        terminal.focus();
    }
});
window.addEventListener('touchend', (event) => {
    if (link.running && event.cancelable && !event.target.closest?.('button')) {
        event.preventDefault();
        terminal.focus();
    }
});

// Once the terminal is open: one keyboard for both views, the terminal's
// input, which a phone's keyboard may also edit (Enter and Backspace as
// input events).
export function takeInputEdits() {
    terminal.textarea.setAttribute('autocomplete', 'off');
    terminal.textarea.setAttribute('aria-label', Words.input);
    terminal.textarea.setAttribute('aria-describedby', 'running-words hear-again-words');
    terminal.textarea.addEventListener('beforeinput', (event) => {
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
    if (event.button !== 2 || !link.running || !terminal.textarea || !screenView.contains(event.target)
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
