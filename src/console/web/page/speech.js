// The spoken side: each new screen once, whole, when the program waits
// for a key; a question asked again after a refused answer in a few
// words; typed keys are the input's own echo. A screen goes into the live
// region as one element, which screen readers speak as one message, in
// order (line by line, Firefox's events for all but the last line are
// dropped, and Chromium's come out shuffled). It goes in once the program
// has waited a moment: a screen reader behind on the text view's many
// changes drops what comes with them, and Chromium drops a message that
// replaces another too soon. The screen is read when that moment has
// passed, and only if the program still waits at it: a screen passed on
// the way is not said, not even late, over the one that followed. The
// region is atomic, read whole on each change: Chromium tells only the
// words that differ from the message before (a refusal shares its prompt).
// The message leaves the region once the screen reader has taken it, so
// that reading the page meets the screen once, in the text view.
// The page's instructions (the input's name and description) come after
// the first screen said, once: at load Orca says the input as it takes it
// for its focus only at times, in either engine, and in Chromium before
// the page's loading is told. The input is named and described only once
// the focus has left it (keys.js), for when the focus comes back.
import { hearAgainWords, runningWords, spoken, Words } from './elements.js';
import { drawn, screenLines } from './screen.js';

const SaidAfter = 400; // milliseconds
const HeardWithin = 3000;

export const speech = {
    lastScreen: [],
    untold: true,
    saying: null, // the message on its way to the region
    clearing: null,

    get waiting() {
        return this.saying !== null;
    },
    say(lines) {
        this.sayLater(() => lines);
    },
    // The lines `linesThen` gives once the moment has passed, if any.
    sayLater(linesThen) {
        clearTimeout(this.saying);
        this.saying = setTimeout(() => {
            this.saying = null;
            const lines = linesThen();
            if (!lines) {
                return;
            }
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
    // The program waits for a key, with all it drew on the screen;
    // `stillWaits` tells whether it waits there yet.
    waitsForKey(stillWaits) {
        if (drawn.cleared) {
            this.sayLater(() => (stillWaits() ? [...this.newScreen(), ...this.instructions()] : null));
        }
    },
    instructions() {
        const told = this.untold ? [`${Words.input}:`, runningWords.innerText, hearAgainWords.textContent] : [];
        this.untold = false;
        return told;
    },
    ended() {
        this.say([...(drawn.cleared ? this.newScreen() : []), Words.ended]);
    },
    restart() {
        clearTimeout(this.saying);
        this.saying = null;
        this.lastScreen = [];
        drawn.cleared = false;
    },
};
