// The fit to the window: the grid as large as the window lets it be, and
// the view that shows the screen, the grid or the text view.
import { endedLine, screenView, switchButton } from './elements.js';
import { running } from './run.js';
import { terminal } from './screen.js';
import { textView } from './text_view.js';

// The size of the grid with a font size, worked out as xterm.js works it out
// (the font's metrics, cells in whole device pixels), without drawing it;
// and the font's cell in ems. Each size is measured once for each pixel
// ratio: a change of the canvas's font costs up to a millisecond.
const metrics = document.createElement('canvas').getContext('2d');
const gridSizes = new Map();
function gridSize(fontSize) {
    const ratio = window.devicePixelRatio;
    const key = `${fontSize}px at ${ratio}`;
    if (!gridSizes.has(key)) {
        metrics.font = `${fontSize}px ${terminal.options.fontFamily}`;
        const measured = metrics.measureText('W');
        const fontHeight = measured.fontBoundingBoxAscent + measured.fontBoundingBoxDescent;
        gridSizes.set(key, {
            width: Math.round((measured.width * ratio * terminal.cols) / ratio),
            height: Math.round((Math.ceil(fontHeight * ratio) * terminal.rows) / ratio),
            cellInEms: { width: measured.width / fontSize, height: fontHeight / fontSize },
        });
    }
    return gridSizes.get(key);
}

// The window's room as it is seen: less the on-screen keyboard, where one is up.
function visibleRoom() {
    const visual = window.visualViewport;
    const height = visual ? Math.min(window.innerHeight, visual.height * visual.scale) : window.innerHeight;
    return { width: window.innerWidth, height, top: visual && visual.scale === 1 ? visual.offsetTop : 0 };
}

// The largest font with which the whole grid and the line below it fit the
// window. A monospace font's usual cell gives a first guess; the font's own
// cell at that size, a second; and a step or two from it the size itself.
const UsualCell = { width: 0.6, height: 1.2 }; // in ems
function fitToWindow(room) {
    const gridHeight = () => room.height - endedLine.getBoundingClientRect().height;
    const fits = (grid) => grid.width <= room.width && grid.height <= gridHeight();
    const sizeFor = (cell) => {
        const size = Math.floor(Math.min(room.width / (terminal.cols * cell.width),
            gridHeight() / (terminal.rows * cell.height)));
        return Number.isFinite(size) ? Math.max(1, size) : 1;
    };
    let size = sizeFor(gridSize(sizeFor(UsualCell)).cellInEms);
    while (size > 1 && !fits(gridSize(size))) {
        size -= 1;
    }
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
export function layOut() {
    const room = visibleRoom();
    const main = document.querySelector('main');
    main.style.top = `${room.top}px`;
    main.style.height = `${room.height}px`;
    fitToWindow(room);
    const textSize = parseFloat(getComputedStyle(screenView).fontSize);
    const view = chosenView ?? (terminal.options.fontSize >= textSize ? 'grid' : 'text');
    if (textView.shown !== (view === 'text')) {
        document.body.classList.toggle('text-view', view === 'text');
        switchButton.setAttribute('aria-pressed', String(view === 'text'));
        fitToWindow(room); // the line below may take another height in the other view
        if (textView.shownRows.length > 0) { // else the program's first writes draw it
            textView.update();
        }
    }
}


// A toggle: pressed while the text view shows. Pressed with a key, it
// keeps the focus, where its new state is heard.
switchButton.addEventListener('click', (event) => {
    chosenView = textView.shown ? 'grid' : 'text';
    layOut();
    if (event.detail > 0 && running) {
        terminal.focus();
    }
});
window.addEventListener('resize', layOut);
window.visualViewport?.addEventListener('resize', layOut);
window.visualViewport?.addEventListener('scroll', layOut);
