// The text view: the buffer's rows as text in the document, at the
// browser's own text size, flowing as a page does. The program breaks its
// text into rows of at most 74 columns; rows broken only to fit them flow
// on as one paragraph at the window's width, so that a narrow window's
// lines are not cut again at each row's end. Each paragraph is an element
// of its own, which every browser gives screen readers as an object of its
// own, and each row a span within it.
import { screenView } from './elements.js';
import { bufferRows, terminal } from './screen.js';

// The program's text fits this many columns: a row with room left there
// for the next row's first word was ended on purpose.
const TextColumns = 74;
// A few leading spaces are the text's own layout (an option's further
// rows); more centre the row.
const LayoutIndent = 4;
const Label = /^[A-Z][.)] +/; // an option's "A)  ", a letter's "A.  "
const SentenceEnd = /[.?!:]['")]*$/;
const labelLength = (text) => text.match(Label)?.[0].length ?? 0;

// The indent of a paragraph's leading spaces where the view may be
// narrower than 80 columns. A layout indent is kept, but for a text that
// would fit without it. A centring indent shrinks with the room left, so
// that the row stays about centred and never goes onto a second line where
// its text alone fits.
function indent(spaces, length) {
    return spaces <= LayoutIndent
        ? `clamp(0ch, max(100% - ${length}ch, (${length}ch - 100%) * 1000), ${spaces}ch)`
        : `clamp(0ch, calc((100% - ${length}ch) * ${spaces / (terminal.cols - length)}), ${spaces}ch)`;
}

// Whether `row` goes on in the paragraph that `above` ends (`first` its
// first row): a row broken from `above` only to fit the columns, in the
// same colour and lined up under its text. A blank row, a centred row, an
// option's or a letter's label and the prompt with the typed answer keep
// their breaks.
function goesOn(first, above, row) {
    return above.text && row.text && above.start <= LayoutIndent && !labelLength(row.text)
        && row.start === (above === first ? first.start + labelLength(first.text) : above.start)
        && above.cursor < 0 && row.cursor < 0 && above.color(above.end - 1) === row.color(row.start)
        && !(SentenceEnd.test(above.text) && above.end + `${row.text} `.indexOf(' ') < TextColumns);
}

// Each row's element, in a paragraph of its own to begin with.
const rowElements = Array.from({ length: 25 }, (unused, y) => {
    const row = document.createElement('span');
    row.className = 'row';
    const paragraph = screenView.appendChild(document.createElement('p'));
    paragraph.append(row);
    paragraph.holds = JSON.stringify([[y], true]);
    return row;
});

export const textView = {
    rowElements,
    paragraphElements: rowElements.map((row) => row.parentElement),
    shownRows: [],
    shownParagraphs: '',
    composing: '', // text being composed at the cursor, not yet typed

    get shown() {
        return document.body.classList.contains('text-view');
    },
    update() {
        const { rows, cursor } = bufferRows();
        const shown = [];
        const paragraphs = [];
        rows.forEach(({ characters, color }, y) => {
            // The row from its first character to its last; the cursor's
            // cell counts, and so does the cell where text is being composed.
            const at = cursor.row === y && (cursor.shown || this.composing) ? cursor.column : -1;
            let end = characters.length;
            while (end > 0 && characters[end - 1] === ' ' && end - 1 !== at) {
                end -= 1;
            }
            let start = 0;
            while (start < end && characters[start] === ' ' && start !== at) {
                start += 1;
            }
            // Runs of one colour; the cursor's cell and the text composed
            // there (as the grid shows it) runs of their own.
            const spans = [];
            for (let x = start; x < end; x += 1) {
                const last = spans[spans.length - 1];
                const isCursor = x === at && cursor.shown;
                const cellColor = color(x);
                if (x === at && this.composing) {
                    spans.push({ text: this.composing, isComposing: true });
                } else if (last && !isCursor && !last.isCursor && last.color === cellColor) {
                    last.text += characters[x];
                    continue;
                }
                spans.push({ text: characters[x], color: cellColor, isCursor });
            }
            const key = JSON.stringify([start, spans]);
            if (this.shownRows[y] !== key) {
                this.shownRows[y] = key;
                this.drawRow(this.rowElements[y], spans, start);
            }
            const row = { start, end, color, cursor: at, text: [...characters].slice(start, end).join('') };
            const paragraph = paragraphs[paragraphs.length - 1];
            if (paragraph && goesOn(shown[paragraph[0]], shown[y - 1], row)) {
                paragraph.push(y);
            } else {
                paragraphs.push([y]);
            }
            shown.push(row);
        });
        // The paragraphs, and what their indents depend on.
        const layout = paragraphs.map((paragraph) => {
            const { start, end, text } = shown[paragraph[0]];
            return { rows: paragraph, start, length: start && end - start, label: labelLength(text), blank: !text };
        });
        const layoutKey = JSON.stringify(layout);
        if (layoutKey !== this.shownParagraphs) {
            this.shownParagraphs = layoutKey;
            this.drawParagraphs(layout);
        }
        if (this.shown && (cursor.shown || this.composing)) {
            (screenView.querySelector('.cursor, .composing') ?? this.rowElements[cursor.row].parentElement)
                .scrollIntoView({ block: 'nearest' });
        }
    },
    drawRow(element, spans, start) {
        element.replaceChildren(...spans.map((span) => {
            const node = document.createElement('span');
            node.textContent = span.text;
            node.style.color = span.color ?? '';
            node.className = span.isCursor ? 'cursor' : span.isComposing ? 'composing' : '';
            return node;
        }));
        element.style.setProperty('--start', `${start}ch`); // where paper has it
    },
    // Each paragraph's rows, one space between two; a line break ends its
    // text, so that screen readers never take two paragraphs for one line.
    // An option's further lines hang under its text, not its label. The
    // paragraphs' elements stay, and those not needed are left empty and
    // unseen (page.css): a screen reader keeps its place in the text view
    // on an element, and one that goes loses it. What a paragraph holds is
    // changed only when it changes.
    drawParagraphs(layout) {
        this.paragraphElements.forEach((element, index) => {
            const { rows = [], start, length, label = 0, blank = true } = layout[index] ?? {};
            const holds = JSON.stringify([rows, blank]);
            if (element.holds !== holds) {
                element.holds = holds;
                element.replaceChildren(...rows.flatMap((y, at) => (at > 0 ? [' '] : []).concat(this.rowElements[y])),
                    ...(blank ? [] : [document.createElement('br')]));
            }
            const indented = `calc(${start ? indent(start, length) : '0ch'} + ${label}ch)`;
            if (element.indented !== indented) {
                element.indented = indented;
                Object.assign(element.style, { paddingLeft: indented, textIndent: `-${label}ch` });
            }
        });
    },
};

// Text being composed (a phone's word, an input method's characters) shows
// at the cursor until it is typed, as xterm.js shows it on the grid.
const composed = (text) => (event) => {
    if (event.target === terminal.textarea) {
        textView.composing = text(event);
        textView.update();
    }
};
document.addEventListener('compositionupdate', composed((event) => event.data), true);
document.addEventListener('compositionend', composed(() => ''), true);
