// The page's two views and its spoken side, as the tests and the pictures
// read them: the text view's rows, what its live region said, the events a
// phone's keyboard sends, and a window of a given size and zoom.
import { Engines, settled } from './browser.mjs';

// The text view as shown: each paragraph's text (its leading spaces are an
// indent, not text) and the colours of its characters; the cursor, with
// the text of its paragraph before it; and the lines the window shows (see
// `shownLines`).
export async function readTextView(page) {
    const shown = await page.evaluate(() => {
        const paragraphs = [...document.querySelectorAll('#screen p')];
        const cursor = document.querySelector('#screen .cursor');
        const before = () => {
            const range = document.createRange();
            range.setStart(cursor.closest('p'), 0);
            range.setEndBefore(cursor);
            return range.toString();
        };
        return {
            lines: paragraphs.map((paragraph) => paragraph.textContent),
            colors: paragraphs.map((paragraph) => [...paragraph.querySelectorAll('span:not(:has(span))')]
                .map((span) => [span.textContent, getComputedStyle(span).color])),
            cursor: cursor ? { before: before() } : null,
        };
    });
    return { ...shown, shownLines: await shownLines(page) };
}

// The text view's lines as the window shows them, read off the boxes of
// its characters (Range.getClientRects), whatever elements hold them: each
// line's text, the spaces after it and the room left at its end in
// characters (the view's font is monospace); and all their words in
// reading order (a line that ends in a hyphen goes on in the next).
export async function shownLines(page) {
    const lines = await page.evaluate(() => {
        const screen = document.getElementById('screen');
        const range = document.createRange();
        const found = [];
        const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const block = node.parentElement.closest('p');
            const style = getComputedStyle(block);
            const right = block.getBoundingClientRect().right - parseFloat(style.paddingRight)
                - parseFloat(style.borderRightWidth);
            for (let at = 0; at < node.length; at += 1) {
                range.setStart(node, at);
                range.setEnd(node, at + 1);
                const box = [...range.getClientRects()].find((rect) => rect.width > 0) ?? range.getBoundingClientRect();
                let line = found[found.length - 1];
                if (!line || line.block !== block || Math.abs(box.top - line.top) > box.height / 2) {
                    line = { block, top: box.top, text: '', end: box.left, right, width: box.width };
                    found.push(line);
                }
                line.text += node.data[at];
                if (node.data[at] !== ' ') {
                    line.end = box.right;
                    line.width = box.width;
                }
            }
        }
        return found.map(({ text, end, right, width }) => ({
            text: text.trim(), spaces: text.length - text.trimEnd().length, room: (right - end) / width,
        }));
    });
    const text = lines.reduce((all, line) => (all.endsWith('-') ? all + line.text : `${all} ${line.text}`), '');
    return { lines, words: text.split(/\s+/).filter(Boolean) };
}

// The model's screen as the text view should show it: its words in
// order, each with its row (from 0), and the cursor with the text of its
// row before it (the cursor's cell counts as one).
export function textOfModel(model) {
    const cursorColumn = model.cursorVisible ? model.cursor[1] - 1 : -1;
    const cursorRow = model.rows[model.cursor[0] - 1];
    const start = cursorRow.length - cursorRow.trimStart().length;
    return {
        words: model.rows.flatMap((row, y) => row.split(' ').filter(Boolean).map((word) => ({ word, row: y }))),
        cursor: model.cursorVisible ? { before: cursorRow.slice(Math.min(start, cursorColumn), cursorColumn) } : null,
    };
}

// Keeps every change of the live region's text, for `spokenSoFar`, and
// the most elements it held at once (`spokenElements`): from the page's
// first moment, or, where the engine runs no script before the page's own,
// from the end of its load, beginning with what the region says then (a
// message stays there a few seconds). A page of its own, as `openPage`.
export async function openRecordingSpoken(browser, engine, url, options = {}) {
    if (Engines[engine].initScripts) {
        return openPage(browser, url, options, (page) => page.addInitScript(recordSpoken, true));
    }
    const page = await openPage(browser, url, options);
    await page.evaluate(recordSpoken, false);
    return page;
}

function recordSpoken(fromTheStart) {
    window.spokenLog = [];
    window.spokenOver = []; // the screen's lines as each message went in
    window.spokenElements = 0; // the most elements the region held at once
    const screenLines = () => {
        const buffer = window.terminal.buffer.active;
        return Array.from({ length: window.terminal.rows }, (_, y) => buffer.getLine(buffer.viewportY + y)
            .translateToString(true).trim()).filter((line) => line.length > 0);
    };
    const record = () => {
        const region = document.getElementById('spoken');
        const keep = () => {
            const text = [...region.children].map((line) => line.textContent.trim()).join('\n');
            window.spokenElements = Math.max(window.spokenElements, region.children.length);
            if (text) {
                window.spokenLog.push(text);
                window.spokenOver.push(screenLines());
            }
        };
        new MutationObserver(keep).observe(region, { childList: true, subtree: true, characterData: true });
        if (!fromTheStart) {
            keep();
        }
    };
    if (fromTheStart) {
        document.addEventListener('DOMContentLoaded', record);
    } else {
        record();
    }
}

export const spokenSoFar = (page) => page.evaluate(() => window.spokenLog);

// An edit of the input as a phone's keyboard sends it: a keydown with the
// "composition" key code 229, then beforeinput and (unless the page took
// it) input, then the keyup.
export async function sendEdit(page, inputType) {
    await page.evaluate((type) => {
        const input = document.activeElement;
        const key = (kind) => new KeyboardEvent(kind, { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true });
        input.dispatchEvent(key('keydown'));
        const edit = { inputType: type, bubbles: true, cancelable: true, composed: true };
        if (input.dispatchEvent(new InputEvent('beforeinput', edit))) {
            input.dispatchEvent(new InputEvent('input', { ...edit, cancelable: false }));
        }
        input.dispatchEvent(key('keyup'));
    }, inputType);
    await settled(page);
}

// A window as wide as an upright phone's, or as near as the engine's window goes.
export const phoneWindow = (engine) => ({ viewport: { width: Math.max(390, Engines[engine].narrowest), height: 844 } });

// The shown view's characters: CSS px, and device pixels on the screen.
export function characterSize(page) {
    return page.evaluate(() => {
        const textShown = document.body.classList.contains('text-view');
        const css = textShown ? parseFloat(getComputedStyle(document.getElementById('screen')).fontSize)
            : terminal.options.fontSize;
        return { view: textShown ? 'text' : 'grid', css, device: css * devicePixelRatio };
    });
}

// A page of its own in a context with `options`, failing on any error in
// it (see `closePage`); `beforeLoad(page)` runs before it loads.
export async function openPage(browser, url, options = {}, beforeLoad = async () => {}) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    await beforeLoad(page);
    await page.goto(url);
    await settled(page);
    return page;
}

export async function closePage(page) {
    const { errors } = page;
    await page.context().close();
    return errors;
}
