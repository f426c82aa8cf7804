// The page's keys beyond the grid's own: nothing after the end, a new run
// only from a deliberate press of the button and none of the keys held at
// it, Tab out of the terminal, and the edits a phone's keyboard sends.
// In each engine (keys and events through Playwright's common API) but for
// the composition, which only Chromium's DevTools protocol makes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
    differenceFrom, Engines, modelFor, pressAll, readScreen, settled,
} from '../../kit/browser.mjs';
import { forEachEngine } from '../../kit/each_engine.mjs';
import { closePage, openPage, phoneWindow, readTextView, sendEdit } from '../../kit/page_views.mjs';

const pageUrl = pathToFileURL(join(process.env.KALMENTRO_WEB_DIR, 'index.html')).href;

async function assertShows(page, model, step) {
    const difference = differenceFrom(model, await readScreen(page));
    assert.equal(difference, null, `${step}: ${difference}`);
}

// All that a key could change: the screen, both views, the focus, the run.
const pageState = (page) => page.evaluate(() => ({
    rows: document.getElementById('screen').innerText,
    ended: document.getElementById('ended').innerText,
    view: document.body.className,
    focused: document.activeElement.id || document.activeElement.tagName,
    running: link.running,
}));

const pause = (page, ms) => page.evaluate((time) => new Promise((resolve) => setTimeout(resolve, time)), ms);

// A key held down through `repeats` repeats, `gap` ms apart. Where the
// driver repeats no held key (WebKit's), the page gets each repeat as the
// browser makes one: the driver's keydown again, marked as a repeat, and
// its keypress unless the keydown was taken.
async function hold(page, engine, key, repeats, gap = 0) {
    const driverRepeats = Engines[engine].keyRepeat;
    if (!driverRepeats) {
        await page.evaluate(() => addEventListener('keydown', (event) => { window.heldKey = event; },
            { capture: true, once: true }));
    }
    for (let press = 0; press <= repeats; press += 1) {
        if (press === 0 || driverRepeats) {
            await page.keyboard.down(key);
        } else {
            await page.evaluate(repeatHeldKey);
        }
        if (gap) {
            await pause(page, gap);
        }
    }
    await page.keyboard.up(key);
}

function repeatHeldKey() {
    const { key: name, code, keyCode } = window.heldKey;
    const init = { key: name, code, keyCode, which: keyCode, repeat: true, bubbles: true, cancelable: true };
    const target = document.activeElement;
    if (target.dispatchEvent(new KeyboardEvent('keydown', init)) && name.length === 1) {
        const charCode = name.charCodeAt(0);
        target.dispatchEvent(new KeyboardEvent('keypress', { ...init, charCode, keyCode: charCode, which: charCode }));
    }
}

// A dead key or a lone AltGr, as a layout with them sends it: through the
// DevTools protocol in Chromium, made in the page elsewhere (the drivers
// send no such key).
const Composers = {
    'a dead key': { key: 'Dead', code: 'Quote', keyCode: 222 },
    'a lone AltGr': { key: 'AltGraph', code: 'AltRight', keyCode: 225 },
};
async function pressComposer(page, engine, composer) {
    if (Engines[engine].devTools) {
        const session = await page.context().newCDPSession(page);
        for (const type of ['rawKeyDown', 'keyUp']) {
            await session.send('Input.dispatchKeyEvent',
                { type, key: composer.key, code: composer.code, windowsVirtualKeyCode: composer.keyCode });
        }
        await session.detach();
    } else {
        await page.evaluate((init) => {
            for (const type of ['keydown', 'keyup']) {
                document.activeElement.dispatchEvent(new KeyboardEvent(type,
                    { ...init, which: init.keyCode, bubbles: true, cancelable: true }));
            }
        }, composer);
    }
}

forEachEngine((engine, browser) => {
    describe('keys wherever the focus is', () => {
        test('keys pressed as soon as the page has loaded, the focus still on the document, each reach the program once',
            async () => {
                for (const options of [{}, phoneWindow(engine)]) { // the grid, and the text view before the grid is built
                    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
                    const page = await context.newPage();
                    await page.goto(pageUrl);
                    await pressAll(page, [' ', ' ', 'c']);
                    await assertShows(page, modelFor([' ', ' ', 'c']).ended, `question 1 (${JSON.stringify(options)})`);
                    await context.close();
                }
            });

        // Where the focus may be while a run goes on, and whether a key there takes the keyboard to the terminal.
        const Places = [
            ['the document, after a click in the margin took the focus off', () => document.activeElement.blur(), 'TEXTAREA'],
            ['the text view', () => document.getElementById('screen').focus(), 'TEXTAREA'],
            ['the view\'s button, which keeps it', () => document.getElementById('switch-view').focus(), 'BUTTON'],
        ];
        for (const [place, moveFocus, focusAfter] of Places) {
            test(`keys pressed with the focus on ${place} reach the program once, in order`, async () => {
                const page = await openPage(browser, pageUrl);
                await pressAll(page, [' ', ' ', 'x']);
                await page.evaluate(moveFocus);
                await pressAll(page, ['Backspace', 'c', 'Escape', 'd']);
                assert.equal(await page.evaluate(() => document.activeElement.tagName), focusAfter);
                await page.focus('.xterm-helper-textarea');
                await pressAll(page, ['Enter']);
                await assertShows(page, modelFor([' ', ' ', 'x', 'Backspace', 'c', 'Escape', 'd', 'Enter']).ended,
                    'question 2');
                assert.deepEqual(await closePage(page), []);
            });
        }
    });

    describe('copying', () => {
        // What each copy would put on the clipboard, and what the program was typed.
        const watchCopies = (page) => page.evaluate(() => {
            window.copied = [];
            window.typedBytes = [];
            addEventListener('copy', (event) => window.copied.push(event.defaultPrevented
                ? event.clipboardData.getData('text/plain') : String(getSelection())));
            const type = link.type.bind(link);
            link.type = (data) => {
                window.typedBytes.push(data);
                type(data);
            };
        });
        // A drag along a row of the grid, from a column's left edge to another's right.
        async function dragOnGrid(page, row, from, to) {
            const box = await page.evaluate(() => {
                const { left, top, width, height } = document.querySelector('.xterm-screen').getBoundingClientRect();
                return { left, top, width: width / terminal.cols, height: height / terminal.rows };
            });
            const y = box.top + (row - 0.5) * box.height;
            await page.mouse.move(box.left + (from - 1) * box.width + 1, y);
            await page.mouse.down();
            await page.mouse.move(box.left + to * box.width - 1, y, { steps: 5 });
            await page.mouse.up();
        }

        test('a word double-clicked in the text view stays selected, and Ctrl+C copies it, not typed', async () => {
            const page = await openPage(browser, pageUrl, phoneWindow(engine));
            await pressAll(page, [' ', ' ']);
            await watchCopies(page);
            const word = await page.evaluate(() => {
                const range = document.createRange();
                const text = [...document.querySelectorAll('#screen .row span')].find((span) => /You/.test(span.textContent));
                const at = text.textContent.indexOf('You');
                range.setStart(text.firstChild, at);
                range.setEnd(text.firstChild, at + 1);
                const { left, top, height } = range.getBoundingClientRect();
                return { x: left + 2, y: top + height / 2 };
            });
            await page.mouse.dblclick(word.x, word.y);
            await pause(page, 100);
            assert.equal(await page.evaluate(() => String(getSelection()).trim()), 'You');
            await page.keyboard.press('Control+c');
            await pressAll(page, ['d', 'Enter']);
            assert.deepEqual(await page.evaluate(() => [window.copied.map((text) => text.trim()), window.typedBytes]),
                [['You'], ['d', '\r']]);
            await assertShows(page, modelFor([' ', ' ', 'd', 'Enter']).ended, 'question 2');
            assert.deepEqual(await closePage(page), []);
        });

        test('a drag on the grid, at a question and on the last screen after the end, stays selected; '
            + 'Ctrl+C and Ctrl+Insert copy it, not typed', async () => {
            const page = await openPage(browser, pageUrl);
            await pressAll(page, [' ', ' ']);
            await watchCopies(page);
            const model = modelFor([' ', ' ']).ended;
            const row = model.rows.findIndex((line) => line.includes('You come upon')) + 1;
            await dragOnGrid(page, row, 1, 13);
            await page.keyboard.press('Control+c');
            await page.keyboard.press('Control+Insert');
            await pause(page, 100);
            // WebKitGTK copies with Ctrl+C alone: its Ctrl+Insert copies nothing (nor is it typed).
            const copies = engine === 'webkit' ? 1 : 2;
            assert.deepEqual(await page.evaluate(() => [window.copied, window.typedBytes]), [Array(copies).fill('You come upon'), []]);
            await assertShows(page, model, 'question 1');
            await page.keyboard.press('Control+Backslash');
            await settled(page);
            await dragOnGrid(page, row, 1, 13);
            await page.keyboard.press('Control+c');
            assert.deepEqual(await page.evaluate(() => window.copied.at(-1)), model.rows[row - 1].slice(0, 13));
            assert.deepEqual(await closePage(page), []);
        });
    });

    describe('a dead key or a lone AltGr', () => {
        for (const [name, composer] of Object.entries(Composers)) {
            test(`${name} takes nothing from the Enter, Esc or letter after it, at a prompt or at a pause`, async () => {
                // `composed`: the character the two make, as the keyboard commits it; the program ignores it.
                const cases = [
                    { before: [], after: 'Enter' }, // the title's pause
                    { before: [' ', ' ', 'c'], after: 'Enter' },
                    { before: [' ', ' ', 'c'], after: 'Escape' },
                    { before: [' ', ' '], after: 'd' },
                    { before: [' ', ' ', 'c'], composed: ['é'], after: 'Enter' },
                ];
                for (const { before, composed = [], after } of cases) {
                    const page = await openPage(browser, pageUrl);
                    await pressAll(page, before);
                    await pressComposer(page, engine, composer);
                    for (const text of composed) {
                        await page.keyboard.insertText(text);
                    }
                    await pressAll(page, [after]);
                    await assertShows(page, modelFor([...before, after]).ended, [...before, ...composed, after].join(' '));
                    assert.deepEqual(await closePage(page), []);
                }
            });
        }
    });

    describe('after the end', () => {
        const toTheEnd = [' ', ' ', 'a', 'Control+Backslash'];
        const repeatsMade = Engines[engine].keyRepeat ? '' : ' (its repeats made in the page: the driver repeats no held key)';

        test(`no key changes the page, a held key neither; the focus stays off the button${repeatsMade}`, async () => {
            const page = await openPage(browser, pageUrl);
            await pressAll(page, toTheEnd);
            const screen = await readScreen(page);
            const state = await pageState(page);
            assert.notEqual(state.focused, 'again');
            assert.equal(state.running, false);
            for (const key of ['Space', 'Enter', 'a', 'Shift+A', 'Escape', 'Pause', 'Backspace']) {
                await page.keyboard.press(key);
            }
            for (const key of ['Enter', 'Space']) { // held: the keyboard repeats it
                await hold(page, engine, key, 4);
            }
            await pause(page, 100);
            assert.deepEqual(await pageState(page), state);
            assert.deepEqual(await readScreen(page), screen);
            assert.deepEqual(await closePage(page), []);
        });

        for (const key of ['Enter', 'Space']) {
            test(`Tab reaches the button; ${key} held on it starts one new run that none of its repeats reach${repeatsMade}`,
                async () => {
                    const page = await openPage(browser, pageUrl);
                    await pressAll(page, toTheEnd);
                    await page.keyboard.press('Tab');
                    assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
                    await hold(page, engine, key, 5, 20);
                    await settled(page);
                    assert.equal(await page.evaluate(() => link.running), true);
                    const model = modelFor([' ', ' ']);
                    await assertShows(page, model.beforeKeys[0], 'the title of the new run');
                    // Its keys from here on are the run's.
                    await pressAll(page, [' ', ' ']);
                    await assertShows(page, model.ended, 'section 1 of the new run');
                    assert.deepEqual(await closePage(page), []);
                });
        }

        test('a run that could not start says so, and the next run\'s end says that it ended', async () => {
            const page = await openPage(browser, pageUrl);
            await pressAll(page, toTheEnd);
            await page.evaluate(() => {
                const working = window.createKalmentro;
                window.createKalmentro = () => {
                    window.createKalmentro = working;
                    throw new Error('no memory');
                };
            });
            await page.click('#again');
            assert.match(await page.evaluate(() => document.getElementById('ended').innerText), /could not start/);
            await page.click('#again');
            await settled(page);
            await pressAll(page, ['Control+Backslash', ' ']); // at the title's pause: ends with the next key
            const line = await page.evaluate(() => document.getElementById('ended').innerText);
            assert.match(line, /The questionnaire has ended\./);
            assert.doesNotMatch(line, /could not start/);
            assert.deepEqual(await closePage(page), []);
        });
    });

    describe('the keyboard', () => {
        test('Tab leaves the terminal, Space toggles the view, Shift+Tab comes back and leaves the other way; '
            + 'the program gets none of them',
            async () => {
                const page = await openPage(browser, pageUrl);
                const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.className);
                await pressAll(page, [' ', ' ', 'a']);
                const screen = await readScreen(page);
                await page.keyboard.press('Tab');
                assert.equal(await focused(), 'switch-view');
                // The switch is a toggle, pressed while the text view shows; a key on it leaves the focus there.
                const view = () => page.evaluate(() => [document.getElementById('switch-view').getAttribute('aria-pressed'),
                    document.body.classList.contains('text-view')]);
                const [, textShown] = await view();
                for (const shown of [!textShown, textShown]) {
                    await page.keyboard.press('Space');
                    assert.deepEqual(await view(), [String(shown), shown]);
                    assert.equal(await focused(), 'switch-view');
                }
                await page.keyboard.press('Shift+Tab');
                assert.equal(await focused(), 'xterm-helper-textarea');
                await page.keyboard.press('Shift+Tab'); // WebKitGTK names this key none: "Unidentified"
                assert.notEqual(await focused(), 'xterm-helper-textarea');
                await page.focus('.xterm-helper-textarea');
                await settled(page);
                assert.deepEqual(await readScreen(page), screen);
                const words = await page.evaluate(() => document.getElementById('ended').innerText);
                assert.match(words, /Pause or Ctrl\+\\ ends the questionnaire\. Tab leaves the terminal\./);
                await pressAll(page, ['Enter']);
                await assertShows(page, modelFor([' ', ' ', 'a', 'Enter']).ended, 'after Enter');
                assert.deepEqual(await closePage(page), []);
            });

        test('a phone keyboard\'s text, its Enter and Backspace as edits: each the key it stands for, once', async () => {
            const page = await openPage(browser, pageUrl, phoneWindow(engine));
            await pressAll(page, [' ', ' ']);
            await page.keyboard.insertText('xy'); // committed text, as from a swipe or a word chosen
            await settled(page);
            await sendEdit(page, 'deleteContentBackward');
            await sendEdit(page, 'insertLineBreak'); // refused: "x"
            await page.keyboard.insertText('c');
            await settled(page);
            await sendEdit(page, 'insertParagraph');
            const keys = [' ', ' ', 'x', 'y', 'Backspace', 'Enter', 'c', 'Enter'];
            const model = modelFor(keys);
            await assertShows(page, model.ended, 'section 2');
            const input = await page.evaluate(() => {
                const area = document.querySelector('.xterm-helper-textarea');
                return ['autocomplete', 'autocorrect', 'autocapitalize', 'spellcheck'].map((name) => area.getAttribute(name));
            });
            assert.deepEqual(input, ['off', 'off', 'off', 'false']);
            const shown = await readTextView(page);
            assert.ok(shown.lines.some((line) => line.startsWith('What is your answer?')), shown.lines.join('\n'));
            assert.deepEqual(await closePage(page), []);
        });

        if (Engines[engine].devTools) {
            test('a composition (an IME, a word being chosen) reaches the program once, when committed (Chromium only)',
                async () => {
                    const page = await openPage(browser, pageUrl, phoneWindow(engine));
                    await pressAll(page, [' ', ' ']);
                    const session = await page.context().newCDPSession(page);
                    for (const text of ['c', 'cc']) { // the word as it grows, not yet committed
                        await session.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
                    }
                    await session.send('Input.insertText', { text: 'cc' });
                    await session.detach();
                    await settled(page);
                    await pressAll(page, ['Backspace', 'Enter']);
                    await assertShows(page, modelFor([' ', ' ', 'c', 'c', 'Backspace', 'Enter']).ended, 'section 2');
                    assert.deepEqual(await closePage(page), []);
                });
        }

        if (Engines[engine].devTools) {
            test('at a pause a composition\'s first character goes on at once, and nothing of it reaches the next screen '
                + '(Chromium only)', async () => {
                const page = await openPage(browser, pageUrl, phoneWindow(engine));
                const session = await page.context().newCDPSession(page);
                await session.send('Input.imeSetComposition', { text: 'c', selectionStart: 1, selectionEnd: 1 });
                await settled(page);
                const model = modelFor(['c']);
                await assertShows(page, model.ended, 'the introduction, before the commit');
                await session.send('Input.imeSetComposition', { text: 'cc', selectionStart: 2, selectionEnd: 2 });
                await session.send('Input.insertText', { text: 'cc' });
                await session.detach();
                await settled(page);
                await assertShows(page, model.ended, 'the introduction, after the commit');
                await pressAll(page, [' ', 'd']);
                await assertShows(page, modelFor(['c', ' ', 'd']).ended, 'question 1');
                assert.deepEqual(await closePage(page), []);
            });
        }

        test('a paste from the menu of a right click on the text view is typed in, each line end an Enter', async () => {
            const page = await openPage(browser, pageUrl, phoneWindow(engine));
            await pressAll(page, [' ', ' ']);
            assert.equal(await page.evaluate(() => document.body.classList.contains('text-view')), true);
            await page.mouse.click(200, 300, { button: 'right' });
            const pasted = await page.evaluate(() => {
                const target = document.elementFromPoint(200, 300);
                const data = new DataTransfer();
                data.setData('text/plain', 'x\nc\r\n');
                const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
                if (!paste.clipboardData.getData('text/plain')) { // Firefox's event is made with none of the data
                    Object.defineProperty(paste, 'clipboardData', { value: data });
                }
                target.dispatchEvent(paste);
                return { target: target.className, focused: document.activeElement === target };
            });
            assert.deepEqual(pasted, { target: 'xterm-helper-textarea', focused: true });
            await settled(page);
            await assertShows(page, modelFor([' ', ' ', 'x', 'Enter', 'c', 'Enter']).ended, 'section 2');
            assert.deepEqual(await closePage(page), []);
        });
    });
});
