// The text view: the buffer's rows as lines of text in the document, at
// the browser's own text size, each row indented as below; each row a
// paragraph, which every browser gives screen readers as an object of its own.
import { screenView } from './elements.js';
import { bufferRows, terminal } from './screen.js';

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

export const textView = {
    rowElements: Array.from({ length: 25 }, () => {
        const element = document.createElement('p');
        element.className = 'row';
        screenView.append(element);
        return element;
    }),
    shownRows: [],
    pending: false, // an update waits for the grid's next frame

    get shown() {
        return document.body.classList.contains('text-view');
    },
    update() {
        const { rows, cursor } = bufferRows();
        rows.forEach(({ characters, color }, y) => {
            const cursorColumn = cursor?.row === y ? cursor.column : -1;
            let end = characters.length;
            while (end > 0 && characters[end - 1] === ' ' && end - 1 !== cursorColumn) {
                end -= 1;
            }
            let start = 0;
            while (start < end && characters[start] === ' ' && start !== cursorColumn) {
                start += 1;
            }
            // Runs of one colour, the cursor's cell a run of its own.
            const spans = [];
            for (let x = start; x < end; x += 1) {
                const last = spans[spans.length - 1];
                const isCursor = x === cursorColumn;
                const cellColor = color(x);
                if (last && !isCursor && !last.isCursor && last.color === cellColor) {
                    last.text += characters[x];
                } else {
                    spans.push({ text: characters[x], color: cellColor, isCursor });
                }
            }
            const key = JSON.stringify([start, end, spans]);
            if (this.shownRows[y] !== key) {
                this.shownRows[y] = key;
                this.drawRow(this.rowElements[y], spans, start, end);
            }
        });
        if (cursor && this.shown) {
            (screenView.querySelector('.cursor') ?? this.rowElements[cursor.row]).scrollIntoView({ block: 'nearest' });
        }
    },
    drawRow(element, spans, start, end) {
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
