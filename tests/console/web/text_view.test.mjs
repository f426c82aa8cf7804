// The text view: the same screen as the grid, as text at the browser's own
// size that flows as a page does, read off the boxes of its characters;
// text being composed at the cursor; which view shows where; phones
// upright, sideways and with the keyboard up; zoom; the line below the
// screen on a touch screen. The first group in each engine; phones, zoom
// and the flow over whole runs in Chromium only, its emulation (device
// metrics, touch).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Engines, modelFor, pressAll, settled } from '../../kit/browser.mjs';
import { forEachEngine } from '../../kit/each_engine.mjs';
import {
    characterSize, closePage, openPage, phoneWindow, readTextView, sendEdit, shownLines, textOfModel,
} from '../../kit/page_views.mjs';

const pageUrl = pathToFileURL(join(process.env.KALMENTRO_WEB_DIR, 'index.html')).href;
const Yellow = 'rgb(255, 255, 85)';
const Grey = 'rgb(170, 170, 170)';

// How the shown text lies in the window: the font, sideways scrolling, the
// cursor (the prompt and the answer typed) within the part seen, and the
// lines each row takes.
const layout = (page) => page.evaluate(() => {
    const screen = document.getElementById('screen');
    const main = document.querySelector('main');
    const cursor = screen.querySelector('.cursor')?.getBoundingClientRect();
    const seen = window.visualViewport?.height ?? innerHeight;
    const lineHeight = parseFloat(getComputedStyle(screen).lineHeight);
    return {
        sideways: document.documentElement.scrollWidth > innerWidth || main.scrollWidth > main.clientWidth,
        cursorSeen: cursor ? cursor.top >= 0 && cursor.bottom <= seen + 1 && cursor.right <= innerWidth : null,
        rowLines: [...screen.querySelectorAll('p')].map((row) => Math.round(row.getBoundingClientRect().height / lineHeight)),
        rowTexts: [...screen.querySelectorAll('p')].map((row) => row.textContent),
    };
});

// A phone: Chromium's mobile emulation, at three device pixels to the CSS px.
const phone = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
const Phones = [
    { name: 'upright', ...phone(390, 844) },
    { name: 'sideways', ...phone(844, 390) },
    { name: 'sideways with the keyboard up', ...phone(844, 190) },
    { name: 'upright with the keyboard up', ...phone(390, 450) },
    { name: 'sideways with the keyboard up, at 300% zoom', ...phone(281, 63), deviceScaleFactor: 9 },
];

// Zoom as the browser does it: the same window, fewer CSS px, more device pixels to each.
const zoomed = (percent) => ({
    viewport: { width: Math.round(1280 / (percent / 100)), height: Math.round(800 / (percent / 100)) },
    deviceScaleFactor: percent / 100,
});

// Where the program's own break between two rows stays, so that a line
// may end there with room to spare: a blank row between, a change of
// colour, an option's or a letter's label, a centred row, the prompt with
// the cursor, a sentence's end.
const Label = /^[A-Z][.)]\s/;
const SentenceEnd = /[.?!:]['")]*$/;
function breakStays(screen, above, below) {
    const leading = (y) => screen.rows[y].length - screen.rows[y].trimStart().length;
    const colorAt = (y, x) => screen.colors[y][x];
    const cursorRow = screen.cursorVisible ? screen.cursor[0] - 1 : -1;
    return below > above + 1
        || colorAt(above, screen.rows[above].trimEnd().length - 1) !== colorAt(below, leading(below))
        || Label.test(screen.rows[below].trimStart())
        || leading(above) > 4 || leading(below) > 4
        || above === cursorRow || below === cursorRow
        || SentenceEnd.test(screen.rows[above].trimEnd());
}

// The lines shown that end with room for the next word of their sentence
// (where a word is broken at its hyphen, for the part up to it).
function raggedLines(screen, shown) {
    const { words } = textOfModel(screen);
    const ragged = [];
    let wordsBefore = 0;
    shown.lines.forEach((line, index) => {
        const lineWords = line.text.split(/\s+/).filter(Boolean);
        const goesOnInWord = index > 0 && shown.lines[index - 1].text.endsWith('-');
        wordsBefore += lineWords.length - (goesOnInWord ? 1 : 0);
        const next = shown.lines[index + 1];
        if (!next || line.text.endsWith('-')) {
            return;
        }
        const [above, below] = [words[wordsBefore - 1]?.row, words[wordsBefore]?.row];
        const nextWord = next.text.match(/^[^\s-]*-(?=\S)|^\S+/)[0];
        if (above !== undefined && below !== undefined && (above === below || !breakStays(screen, above, below))
            && line.room >= (line.spaces || 1) + nextWord.length - 0.05) {
            ragged.push(`"${line.text}" has room for "${nextWord}"`);
        }
    });
    return ragged;
}

// Text being composed at the input, as an input method composes it
// (Chromium's own, or the events it sends in the other engines), never
// committed; no text ends the composition.
async function compose(page, engine, text) {
    if (Engines[engine].devTools) {
        const session = await page.context().newCDPSession(page);
        await session.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
        await session.detach();
    } else {
        await page.evaluate((data) => {
            const input = terminal.textarea;
            const types = data ? ['compositionstart', 'compositionupdate'] : ['compositionend'];
            if (data && input.composing) {
                types.shift();
            }
            input.composing = Boolean(data);
            types.forEach((type) => input.dispatchEvent(new CompositionEvent(type, { data, bubbles: true })));
        }, text);
    }
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
}

// The composed text shown in the text view, whether it stands where the
// cursor is (after what the cursor's row holds before it) and in view.
const composedText = (page) => page.evaluate(() => {
    const shown = document.querySelector('#screen .composing');
    if (!shown) {
        return null;
    }
    const buffer = terminal.buffer.active;
    const cursorRow = document.querySelectorAll('#screen .row')[buffer.cursorY];
    const before = document.createRange();
    before.setStart(cursorRow, 0);
    before.setEndBefore(shown);
    const box = shown.getBoundingClientRect();
    return {
        text: shown.textContent,
        atCursor: cursorRow.contains(shown)
            && before.toString() === buffer.getLine(buffer.cursorY).translateToString().slice(0, buffer.cursorX).trimStart(),
        seen: box.top >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
    };
});

// Phones upright and sideways, and a desktop's window zoomed, as
// Chromium's device metrics.
const FlowWindows = [
    ...[[320, 568], [360, 780], [390, 844], [430, 932]].flatMap(([width, height]) => [
        { name: `${width} px upright`, width, height, deviceScaleFactor: 3, mobile: true },
        { name: `${width} px sideways`, width: height, height: width, deviceScaleFactor: 3, mobile: true },
    ]),
    ...[200, 300].map((percent) => {
        const { viewport, deviceScaleFactor } = zoomed(percent);
        return { name: `${percent}% zoom`, ...viewport, deviceScaleFactor, mobile: false };
    }),
];
// Answers that lead to each result band, lowest scores first: one letter
// for each question, section by section.
const BandAnswers = [
    'D CCCCCCCCCC C D CCCCCCCCCA B B BBABBBBBBA',
    'D CCCCCCCCCC C D CCCCCCCCCA B B AAABAAABBA',
    'D CCCCCCCCCC E A CCCCCCCCCA B B AAABAAAAAA',
    'D DDDDDDDDDD D D DDDDDDDDDD D D BBBBBBBBBB',
    'A AAAAAAAAAA A A CCCCCCCCCA B B AAABAAAAAA',
    'A AAAAAAAAAA A A AAAAAAAAAA A A AAAAAAAAAA',
];
const answerKeys = (answers) => [...answers.replace(/ /g, '')].flatMap((letter) => [letter.toLowerCase(), 'Enter']);

forEachEngine((engine, browser) => {
    describe('the text view', () => {
        const { width } = phoneWindow(engine).viewport;
        const narrowest = width === 390 ? '' : ` (${width} px wide: the engine's window goes no narrower)`;

        test(`holds the screen the grid holds: its words in order, its colours and the cursor, screen by screen${narrowest}`,
            async () => {
                const keys = [' ', ' ', 'x', 'Enter', 'a', 'b', 'Backspace', 'Backspace', 'd', 'Enter', 'c', 'Enter'];
                const model = modelFor(keys);
                const page = await openPage(browser, pageUrl, phoneWindow(engine));
                for (let index = 0; index <= keys.length; index += 1) {
                    const screen = index < keys.length ? model.beforeKeys[index] : model.ended;
                    const expected = textOfModel(screen);
                    const shown = await readTextView(page);
                    assert.deepEqual(shown.shownLines.words, expected.words.map(({ word }) => word), `before key ${index}`);
                    assert.deepEqual(shown.cursor, expected.cursor, `the cursor before key ${index}`);
                    assert.deepEqual(raggedLines(screen, shown.shownLines), [], `before key ${index}`);
                    if (keys[index - 1] === 'Enter' && keys[index - 2] === 'd') {
                        // Section 2's number line in grey, the rest in yellow.
                        const colorsOf = (text) => shown.colors.find((row) => row.map(([part]) => part).join('').startsWith(text));
                        assert.deepEqual(colorsOf('2.'), [['2.', Grey]]);
                        assert.ok(colorsOf('A.').every(([, color]) => color === Yellow), JSON.stringify(colorsOf('A.')));
                    }
                    if (index < keys.length) {
                        await pressAll(page, [keys[index]]);
                    }
                }
                assert.deepEqual(await closePage(page), []);
            });

        for (const [where, keys] of [['at the title\'s pause', []], ['at section 1\'s prompt', [' ', ' ']]]) {
            test(`text being composed shows at the cursor, ${where}`, async () => {
                const page = await openPage(browser, pageUrl, phoneWindow(engine));
                await pressAll(page, keys);
                for (const text of ['\u304b', '\u304b\u3044']) { // a word as it grows
                    await compose(page, engine, text);
                    assert.deepEqual(await composedText(page), { text, atCursor: true, seen: true }, text);
                }
                await compose(page, engine, '');
                assert.equal(await composedText(page), null);
                assert.deepEqual(await closePage(page), []);
            });
        }

        test('shows where the grid would be smaller; the button switches the views for the visit', async () => {
            const page = await openPage(browser, pageUrl, { viewport: { width: 1280, height: 800 } });
            assert.equal((await characterSize(page)).view, 'grid');
            await page.setViewportSize({ width: 700, height: 500 });
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
            assert.equal((await characterSize(page)).view, 'text');
            const pressed = () => page.evaluate(() => document.getElementById('switch-view').getAttribute('aria-pressed'));
            assert.equal(await pressed(), 'true');
            await page.click('#switch-view');
            assert.equal((await characterSize(page)).view, 'grid');
            assert.equal(await pressed(), 'false');
            assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
            await page.setViewportSize({ width: 600, height: 500 }); // the choice holds
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
            assert.equal((await characterSize(page)).view, 'grid');
            await page.click('#switch-view');
            assert.equal((await characterSize(page)).view, 'text');
            assert.equal(await pressed(), 'true');
            assert.deepEqual(await page.evaluate(() => [localStorage.length, sessionStorage.length, document.cookie]),
                [0, 0, '']);
            assert.deepEqual(await closePage(page), []);
        });
    });

    if (engine === 'chromium') {
        describe('phones (Chromium only)', () => {
            for (const { name, ...options } of Phones) {
                test(`${name}: text of 12 px or more, no sideways scrolling, the prompt and the answer in view`, async () => {
                    const page = await openPage(browser, pageUrl, options);
                    const size = await characterSize(page);
                    assert.equal(size.view, 'text');
                    assert.ok(size.css >= 12, JSON.stringify(size));
                    const title = await layout(page);
                    const pressAnyKey = title.rowTexts.findIndex((text) => text === 'PRESS ANY KEY TO CONTINUE');
                    assert.equal(title.rowLines[pressAnyKey], 1, 'PRESS ANY KEY TO CONTINUE on one line');
                    await pressAll(page, [' ', ' ', ...'abcdefghij']);
                    const question = await layout(page);
                    assert.equal(question.sideways, false);
                    assert.equal(question.cursorSeen, true, 'the cursor after the answer typed is in view');
                    // A tap on the text gives the terminal (and so the on-screen keyboard) the keys.
                    await page.evaluate(() => document.activeElement.blur());
                    await page.touchscreen.tap(options.viewport.width / 2, options.viewport.height / 3);
                    assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
                    assert.deepEqual(await closePage(page), []);
                });
            }
        });
    }

    if (engine === 'chromium') {
        describe('text that flows like a page (Chromium only)', () => {
            // Every screen of a typed run (a refused answer among them),
            // and then the end of a run for each other result band, in
            // each window; a window's size set in the same page.
            test('no line ends with room for the next word of its sentence, on phones and zoomed, over whole runs',
                async () => {
                    const page = await openPage(browser, pageUrl, phone(390, 844));
                    const session = await page.context().newCDPSession(page);
                    const ragged = [];
                    const check = async (screen, step) => {
                        for (const { name, ...metrics } of FlowWindows) {
                            await session.send('Emulation.setDeviceMetricsOverride', metrics);
                            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(
                                () => requestAnimationFrame(resolve))));
                            assert.equal((await characterSize(page)).view, 'text', name);
                            const shown = await shownLines(page);
                            assert.deepEqual(shown.words, textOfModel(screen).words.map(({ word }) => word), `${name}, ${step}`);
                            ragged.push(...raggedLines(screen, shown).map((line) => `${name}, ${step}: ${line}`));
                        }
                    };
                    // Each screen as it comes (not again with a letter typed
                    // into its prompt, a line of its own), not waiting for its words to be said.
                    const drawn = () => page.waitForFunction(() => link.waitsOnShownScreen || (!link.running && link.allShown),
                        null, { polling: 5 });
                    const run = [' ', ' ', 'x', 'Enter', ...answerKeys(BandAnswers[3]), ' '];
                    const model = modelFor(run);
                    for (const [index, key] of run.entries()) {
                        if (key !== 'Enter') {
                            await check(model.beforeKeys[index], `before key ${index}`);
                        }
                        await page.keyboard.press(key === ' ' ? 'Space' : key);
                        await drawn();
                    }
                    await check(model.ended, 'the end');
                    for (const [band, answers] of BandAnswers.entries()) {
                        if (band !== 3) {
                            await page.click('#again');
                            const keys = [' ', ' ', ...answerKeys(answers), ' '];
                            for (const key of keys) { // typed ahead
                                await page.keyboard.press(key === ' ' ? 'Space' : key);
                            }
                            await settled(page);
                            await check(modelFor(keys).ended, `result band ${band + 1}`);
                        }
                    }
                    await session.detach();
                    assert.deepEqual(ragged, []);
                    assert.deepEqual(await closePage(page), []);
                });
        });

        describe('the line below the screen on a touch screen (Chromium only)', () => {
            test('names no key until a key of a keyboard is pressed, and says what leaving the page does', async () => {
                const page = await openPage(browser, pageUrl, phone(390, 844));
                const shown = () => page.evaluate(() => document.getElementById('running-words').innerText);
                const touchWords = 'Leaving or closing the page ends the questionnaire, and nothing is kept.';
                const keyWords = 'Pause or Ctrl+\\ ends the questionnaire. Tab leaves the terminal.';
                // What a screen reader is told at load: the page's instructions, in the words seen.
                await page.waitForFunction(() => document.getElementById('spoken').textContent.includes('Keys for the questionnaire:'));
                const told = await page.evaluate(() => document.getElementById('spoken').textContent);
                assert.deepEqual([await shown(), told.includes(touchWords), told.includes(keyWords)], [touchWords, true, false]);
                // The on-screen keyboard's text and edits are no keyboard's keys.
                await page.keyboard.insertText(' ');
                await settled(page);
                await sendEdit(page, 'insertLineBreak');
                assert.equal(await shown(), touchWords);
                await pressAll(page, ['x']);
                assert.equal(await shown(), keyWords);
                assert.deepEqual(await closePage(page), []);
            });
        });

        describe('zoom (Chromium only)', () => {
            test('the characters grow on the screen with zoom, with no sideways scrolling', async () => {
                const sizes = {};
                for (const percent of [100, 200, 300]) {
                    const page = await openPage(browser, pageUrl, zoomed(percent));
                    await pressAll(page, [' ', ' ']);
                    sizes[percent] = await characterSize(page);
                    assert.equal((await layout(page)).sideways, false, `at ${percent}%`);
                    assert.ok(sizes[percent].css >= 12, JSON.stringify(sizes));
                    assert.deepEqual(await closePage(page), []);
                }
                assert.ok(sizes[200].device >= 1.3 * sizes[100].device, JSON.stringify(sizes));
                assert.ok(sizes[300].device > sizes[200].device, JSON.stringify(sizes));
            });
        });
    }
});
