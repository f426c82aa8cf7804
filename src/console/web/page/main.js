// The page around the program: one xterm.js terminal, whose buffer is the
// screen (screen.js), shown as its grid or as the text view (text_view.js,
// fit.js), and spoken through a live region (speech.js); the keys typed
// into it (keys.js) kept for the program from the moment the page loads
// (link.js). Here: the start of a run, and of another. Nothing is fetched
// and nothing is stored.
import { againButton, endedLine, endedWords, Words } from './elements.js';
import { layOut } from './fit.js';
import { holdBackKeysDown, takeInputEdits } from './keys.js';
import { link } from './link.js';
import { drawn, terminal } from './screen.js';
import { speech } from './speech.js';

function start() {
    link.running = true;
    holdBackKeysDown();
    speech.restart();
    drawn.cursorShown = true;
    terminal.options.disableStdin = false;
    terminal.textarea.disabled = false;
    terminal.textarea.removeAttribute('aria-hidden');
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

layOut(); // before the terminal opens, so that it draws once, at its size
terminal.open(document.getElementById('terminal'));
takeInputEdits();
terminal.focus();
link.running = true; // keys typed from here on are kept for the program
// The program's script runs as soon as it has come (async), before this
// one or after: the first run starts once both have run. Should it not
// come, the page's load says so.
document.addEventListener('DOMContentLoaded', () => {
    if (typeof createKalmentro === 'function') {
        start();
        return;
    }
    document.querySelector('script[src="kalmentro.js"]').addEventListener('load', start);
    window.addEventListener('load', () => {
        if (typeof createKalmentro !== 'function') {
            start();
        }
    });
});
// Where the page's tests and the bench read the screen and the program's state.
Object.assign(window, { terminal, link });
