// The one xterm.js terminal, in the PC's colours, whose buffer is the
// screen; and what can be read off it: its rows, and what the program's
// bytes said beyond the cells.

// The PC's text-mode palette, its sixteen colours in the order of the
// indexes the program's colours come as.
const pcTheme = {
    background: '#000000',
    foreground: '#aaaaaa',
    cursor: '#aaaaaa',
    cursorAccent: '#000000',
    black: '#000000',
    red: '#aa0000',
    green: '#00aa00',
    yellow: '#aa5500',
    blue: '#0000aa',
    magenta: '#aa00aa',
    cyan: '#00aaaa',
    white: '#aaaaaa',
    brightBlack: '#555555',
    brightRed: '#ff5555',
    brightGreen: '#55ff55',
    brightYellow: '#ffff55',
    brightBlue: '#5555ff',
    brightMagenta: '#ff55ff',
    brightCyan: '#55ffff',
    brightWhite: '#ffffff',
};
const palette = Object.values(pcTheme).slice(Object.keys(pcTheme).indexOf('black'));

export const terminal = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    theme: pcTheme,
    fontFamily: 'monospace',
    cursorStyle: 'underline',
    cursorBlink: false,
    drawBoldTextInBrightColors: false,
});

// What the program's bytes say beyond the cells: that the screen was
// cleared (a new screen begins) and whether the cursor shows.
export const drawn = { cleared: false, cursorShown: true };
// A new run's cursor shows until its program hides it.
export function restartDrawn() {
    drawn.cursorShown = true;
}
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

// The rows of the terminal's buffer: per row its cells' characters and a
// reading of a cell's colour, and where the cursor is and whether it
// shows. A row's characters come in one call where each cell holds one
// character below the combining marks (no wide or joined cells), as on the
// program's screens; otherwise cell by cell.
const OneCharacterEach = /^[\0-\u02ff]*$/;
export function bufferRows() {
    const buffer = terminal.buffer.active;
    const cell = buffer.getNullCell();
    const { cols, rows: height } = terminal;
    const rows = Array.from({ length: height }, (unused, y) => {
        const line = buffer.getLine(buffer.viewportY + y);
        const text = line.translateToString();
        return {
            characters: text.length === cols && OneCharacterEach.test(text)
                ? text
                : Array.from({ length: cols }, (unused, x) => line.getCell(x, cell).getChars() || ' '),
            color(x) {
                line.getCell(x, cell);
                return cell.isFgPalette() ? palette[cell.getFgColor()] : pcTheme.foreground;
            },
        };
    });
    return { rows, cursor: { row: buffer.cursorY, column: buffer.cursorX, shown: drawn.cursorShown } };
}

// The screen's lines of text, each as xterm.js reads a row out (in one call
// rather than cell by cell), without its leading and trailing spaces; the
// empty ones left out.
export function screenLines() {
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let y = 0; y < terminal.rows; y += 1) {
        const text = buffer.getLine(buffer.viewportY + y).translateToString(true).trim();
        if (text.length > 0) {
            lines.push(text);
        }
    }
    return lines;
}
