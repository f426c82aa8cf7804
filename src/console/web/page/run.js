// A run of the program, as the page sees it: whether one goes on, and its
// end. A run goes on from the page's load, and again from each press of
// the button, until the program ends or fails to start; the keys typed
// meanwhile are its own. The terminal's input is taken from it at its end
// and given back for the next.
import { endedLine, endedWords, screenView, Words } from './elements.js';
import { discardInput, takeBreak } from './input_queue.js';
import { whenShown } from './output.js';
import { terminal } from './screen.js';
import { speech } from './speech.js';

export let running = true;

export function begin() {
    running = true;
    endedLine.classList.remove('shown');
}

function showEnd(words) {
    endedWords.textContent = words;
    endedLine.classList.add('shown');
}

export function failedToStart(failure) {
    running = false;
    showEnd(Words.couldNotStart(failure));
    speech.say([endedWords.textContent]);
}

// The last screen stays; no key changes it, and the focus stays where it was
// put: starting again is a deliberate press of the button.
export function ended() {
    running = false;
    discardInput();
    takeBreak(); // and a break not taken: the run is over
    terminal.options.disableStdin = true;
    terminal.textarea.disabled = true; // a click no longer gives it the keyboard
    terminal.textarea.setAttribute('aria-hidden', 'true'); // no screen reader calls it the keys' way in
    // The focus on the screen, where a screen reader reads the result,
    // rather than on the page as a whole.
    screenView.focus({ preventScroll: true });
    showEnd(Words.ended);
    whenShown(() => speech.ended());
}

export function giveInputBack() {
    terminal.options.disableStdin = false;
    terminal.textarea.disabled = false;
    terminal.textarea.removeAttribute('aria-hidden');
}
