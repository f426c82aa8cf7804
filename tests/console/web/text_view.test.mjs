// The text view: the same screen as the grid, as lines of text at the
// browser's own size; which view shows where; phones upright, sideways and
// with the keyboard up; zoom. The first group in each engine; phones and
// zoom in Chromium only, its emulation (device metrics, touch).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { modelFor, pressAll } from '../../kit/browser.mjs';
import { forEachEngine } from '../../kit/each_engine.mjs';
import {
    characterSize, closePage, openPage, phoneWindow, readTextView, textOfModel,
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
        rowLines: [...screen.querySelectorAll('.row')].map((row) => Math.round(row.getBoundingClientRect().height / lineHeight)),
        rowTexts: [...screen.querySelectorAll('.row')].map((row) => row.textContent),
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

forEachEngine((engine, browser) => {
    describe('the text view', () => {
        const { width } = phoneWindow(engine).viewport;
        const narrowest = width === 390 ? '' : ` (${width} px wide: the engine's window goes no narrower)`;

        test(`holds the screen the grid holds: every row, its colours and the cursor, screen by screen${narrowest}`,
            async () => {
                const keys = [' ', ' ', 'x', 'Enter', 'a', 'b', 'Backspace', 'Backspace', 'd', 'Enter', 'c', 'Enter'];
                const model = modelFor(keys);
                const page = await openPage(browser, pageUrl, phoneWindow(engine));
                for (let index = 0; index <= keys.length; index += 1) {
                    const expected = textOfModel(index < keys.length ? model.beforeKeys[index] : model.ended);
                    const shown = await readTextView(page);
                    assert.deepEqual(shown.lines, expected.lines, `before key ${index}`);
                    assert.deepEqual(shown.cursor, expected.cursor, `the cursor before key ${index}`);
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
