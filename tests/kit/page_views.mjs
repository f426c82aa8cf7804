// The page's two views and its spoken side, as the tests and the pictures
// read them: the text view's rows, what its live region said, the events a
// phone's keyboard sends, and a window of a given size and zoom.
import { Engines, settled } from './browser.mjs';

// The text view's rows as shown: each row's text (its leading spaces are
// an indent, not text), the colours of its characters, and the cursor's
// row with the text before it.
export function readTextView(page) {
    return page.evaluate(() => {
        const rows = [...document.querySelectorAll('#screen .row')];
        const cursorRow = rows.findIndex((row) => row.querySelector('.cursor'));
        const before = (row) => {
            const range = document.createRange();
            range.setStart(row, 0);
            range.setEndBefore(row.querySelector('.cursor'));
            return range.toString();
        };
        return {
            lines: rows.map((row) => row.textContent),
            colors: rows.map((row) => [...row.querySelectorAll('span')]
                .map((span) => [span.textContent, getComputedStyle(span).color])),
            cursor: cursorRow < 0 ? null : { row: cursorRow + 1, before: before(rows[cursorRow]) },
        };
    });
}

// The model's screen as the text view should show it: each row from its
// first character to its last, the cursor's cell counted as one.
export function textOfModel(model) {
    const cursorColumn = model.cursorVisible ? model.cursor[1] - 1 : -1;
    const bounds = (row, column) => {
        let end = row.length;
        while (end > 0 && row[end - 1] === ' ' && end - 1 !== column) {
            end -= 1;
        }
        let start = 0;
        while (start < end && row[start] === ' ' && start !== column) {
            start += 1;
        }
        return [start, end];
    };
    const lines = model.rows.map((row, index) => {
        const [start, end] = bounds(row, index === model.cursor[0] - 1 ? cursorColumn : -1);
        return row.slice(start, end);
    });
    const cursorRow = model.rows[model.cursor[0] - 1];
    return {
        lines,
        cursor: model.cursorVisible
            ? { row: model.cursor[0], before: cursorRow.slice(bounds(cursorRow, cursorColumn)[0], cursorColumn) } : null,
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
