// The page in real browsers, once in each engine (Chromium, Firefox,
// WebKitGTK): its screens held against the Console's model for the same
// keys, typed ahead, the break key, what the page does after the end, that
// nothing leaves it, and bad input.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
    BreakKeys, differenceFrom, Engines, modelFor, Patience, pressAll, readScreen, serve, settled,
} from '../../kit/browser.mjs';
import { forEachEngine } from '../../kit/each_engine.mjs';

const pageFolder = process.env.KALMENTRO_WEB_DIR;
const pageUrl = pathToFileURL(join(pageFolder, 'index.html')).href;

// The answers of a whole run, one letter for each question, section by section.
const Answers = ['D', 'DDDDDDDDDD', 'D', 'D', 'DDDDDDDDDD', 'D', 'D', 'BBBBBBBBBB'];
const answerKeys = (letters) => [...letters].flatMap((letter) => [letter.toLowerCase(), 'Enter']);
const wholeRun = [' ', ' ', ...answerKeys(Answers.join('')), ' '];

async function assertShows(page, model, step) {
    const difference = differenceFrom(model, await readScreen(page));
    assert.equal(difference, null, `${step}: ${difference}`);
}

const scoreLine = (screen) => screen.rows.find((row) => /score/i.test(row));

forEachEngine((engine, browser) => {
    // A page of its own, failing the test on any error in it.
    async function openPage(url = pageUrl, options = {}) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
        const page = await context.newPage();
        page.errors = [];
        page.on('pageerror', (error) => page.errors.push(error.message));
        await page.goto(url);
        await settled(page);
        return page;
    }

    async function closePage(page) {
        assert.deepEqual(page.errors, []);
        await page.context().close();
    }

    describe('the screens', () => {
        test('a whole run typed key by key shows what the Console has, screen by screen', async () => {
            const keys = [
                ' ', ' ',
                'x', 'Enter', // rejected
                ...Array(120).fill('x'), // wraps, and scrolls at row 24
                ...Array(110).fill('Backspace'), // back across the rows
                'ArrowLeft', 'Escape', 'c', 'Enter',
                ...answerKeys(Answers.join('').slice(1)), ' ',
            ];
            const model = modelFor(keys);
            const page = await openPage();
            await assertShows(page, model.beforeKeys[0], 'the title');
            for (let index = 0; index < keys.length; index += 1) {
                await pressAll(page, [keys[index]]);
                const expected = index + 1 < keys.length ? model.beforeKeys[index + 1] : model.ended;
                await assertShows(page, expected, `after key ${index} (${keys[index]})`);
            }
            const shown = await readScreen(page);
            assert.match(scoreLine(shown), /score/i);
            assert.equal(shown.lines, 25, 'no scrollback');
            assert.deepEqual([shown.cols, shown.rowsCount], [80, 25]);
            await closePage(page);
        });

        test('the palette is the PC\'s, and the grid fits the window, at load and after a resize, without a scrollbar',
            async () => {
                const viewports = [{ width: 1280, height: 800 }, { width: 700, height: 900 }, { width: 1920, height: 600 }];
                const page = await openPage(pageUrl, { viewport: viewports[0] });
                for (const viewport of viewports) {
                    await page.setViewportSize(viewport);
                    // A resize event comes before the next frame.
                    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
                    const look = await page.evaluate(() => {
                        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
                        const viewportElement = document.querySelector('.xterm-viewport');
                        const colorOf = (selector) => getComputedStyle(document.querySelector(selector)).color;
                        return {
                            screen: { width: screen.width, height: screen.height },
                            ended: document.getElementById('ended').getBoundingClientRect().height,
                            scrollbar: viewportElement.offsetWidth - viewportElement.clientWidth,
                            pageScrolls: document.documentElement.scrollHeight > innerHeight,
                            background: getComputedStyle(viewportElement).backgroundColor,
                            grey: colorOf('.xterm-rows .xterm-fg-7'),
                            yellow: colorOf('.xterm-rows .xterm-fg-11'),
                        };
                    });
                    const room = { width: viewport.width, height: viewport.height - look.ended };
                    assert.ok(look.screen.width <= room.width && look.screen.height <= room.height, JSON.stringify(look));
                    // One size more would not fit: the largest font that fits.
                    const grown = await page.evaluate(() => {
                        terminal.options.fontSize += 1;
                        const { width, height } = document.querySelector('.xterm-screen').getBoundingClientRect();
                        terminal.options.fontSize -= 1;
                        return { width, height };
                    });
                    assert.ok(grown.width > room.width || grown.height > room.height, JSON.stringify({ look, grown }));
                    assert.equal(look.scrollbar, 0);
                    assert.equal(look.pageScrolls, false);
                    assert.equal(look.background, 'rgb(0, 0, 0)');
                    assert.equal(look.grey, 'rgb(170, 170, 170)');
                    assert.equal(look.yellow, 'rgb(255, 255, 85)');
                }
                await closePage(page);
            });

        test('the terminal has the keyboard at load, and again after a click anywhere', async () => {
            const page = await openPage();
            const focused = () => page.evaluate(() => document.activeElement.className);
            assert.equal(await focused(), 'xterm-helper-textarea');
            await page.evaluate(() => document.activeElement.blur());
            await page.mouse.click(2, 798); // below and beside the terminal
            assert.equal(await focused(), 'xterm-helper-textarea');
            await pressAll(page, [' ']);
            await assertShows(page, modelFor([' ']).ended, 'the introduction');
            await closePage(page);
        });
    });

    describe('typed ahead', () => {
        test('a whole run\'s keys sent at once reach the score line', async () => {
            const page = await openPage();
            for (const key of wholeRun) {
                await page.keyboard.press(key === ' ' ? 'Space' : key);
            }
            await settled(page);
            await assertShows(page, modelFor(wholeRun).ended, 'the end');
            await closePage(page);
        });

        test('two keys typed before the program has started pass both opening screens', async () => {
            const server = await serve(pageFolder);
            server.hold('kalmentro.js');
            const context = await browser.newContext();
            const page = await context.newPage();
            const loaded = page.goto(server.url);
            await page.waitForFunction(() => typeof link === 'object' && document.activeElement.tagName === 'TEXTAREA');
            assert.equal(await page.evaluate(() => typeof createKalmentro), 'undefined');
            await page.keyboard.press('Space');
            await page.keyboard.press('Space');
            server.release();
            await loaded;
            await settled(page);
            await assertShows(page, modelFor([' ', ' ']).ended, 'section 1');
            await context.close();
            await server.close();
        });
    });

    describe('the break key and the end', () => {
        for (const breakKey of BreakKeys) {
            test(`${breakKey} at a pause ends the run with the next key`, async () => {
                const page = await openPage();
                await pressAll(page, [' ', breakKey]);
                assert.equal(await page.evaluate(() => link.running), true);
                await pressAll(page, [' ']);
                assert.equal(await page.evaluate(() => link.running), false);
                await assertShows(page, modelFor([' ', breakKey, ' ']).ended, 'after the break');
                await closePage(page);
            });

            test(`${breakKey} in answer entry ends the run at once; Ctrl+C is an ordinary key`, async () => {
                const page = await openPage();
                const keys = [' ', ' ', 'Control+c', 'a', breakKey];
                await pressAll(page, keys);
                assert.equal(await page.evaluate(() => link.running), false);
                await assertShows(page, modelFor(keys).ended, 'after the break');
                await closePage(page);
            });
        }

        test('after the end the last screen stays, the keyboard is free, and the run starts again in place', async () => {
            const server = await serve(pageFolder);
            const page = await openPage(server.url);
            const keys = [' ', ' ', 'a', 'Control+Backslash'];
            await pressAll(page, keys);
            const requests = server.requests.length;
            const last = await readScreen(page);
            const after = await page.evaluate(() => ({
                line: document.getElementById('ended').innerText,
                visible: getComputedStyle(document.getElementById('ended')).visibility,
                focused: document.activeElement.id,
                stdin: terminal.options.disableStdin,
            }));
            assert.match(after.line, /The questionnaire has ended\./);
            assert.deepEqual([after.visible, after.stdin], ['visible', true]);
            assert.notEqual(after.focused, 'again', 'the focus stays put: starting again is a deliberate act');
            // Keys and clicks no longer reach the terminal.
            await page.mouse.click(300, 300);
            await page.keyboard.press('b');
            await page.keyboard.press('Pause');
            assert.deepEqual(await readScreen(page), last);
            assert.notEqual(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
            // Start it again: a new run from the script already loaded, without a request.
            await page.click('#again');
            await settled(page);
            await assertShows(page, modelFor([' ']).beforeKeys[0], 'the title again');
            await pressAll(page, wholeRun);
            await assertShows(page, modelFor(wholeRun).ended, 'the end of the second run');
            assert.equal(server.requests.length, requests);
            await closePage(page);
            await server.close();
        });
    });

    describe('nothing leaves the browser', () => {
        test('no request after load, nothing stored, every connection forbidden', async () => {
            const server = await serve(pageFolder);
            const context = await browser.newContext();
            const page = await context.newPage();
            // Every request as the browser makes it, where its driver tells; the page's own
            // record of what it fetched (resource timing) in every engine; and this server's log.
            const requests = [];
            if (Engines[engine].requestEvents) {
                page.on('request', (request) => requests.push(request.url()));
            }
            const fetched = () => page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name));
            await page.goto(server.url);
            const atLoad = requests.length;
            await settled(page);
            const fetchedAtLoad = await fetched();
            await pressAll(page, wholeRun);
            assert.deepEqual(requests.slice(atLoad), [], 'requests after load');
            assert.deepEqual(await fetched(), fetchedAtLoad, 'fetched after load');
            assert.deepEqual(server.requests.sort(),
                ['/', '/kalmentro.js', '/page.js', '/xterm.css', '/xterm.js']);
            const stored = await page.evaluate(async () => ({
                cookie: document.cookie,
                local: localStorage.length,
                session: sessionStorage.length,
                databases: (await indexedDB.databases()).length,
                caches: (await caches.keys()).length,
            }));
            assert.deepEqual(stored, { cookie: '', local: 0, session: 0, databases: 0, caches: 0 });
            assert.deepEqual(await context.cookies(), []);
            // The policy in force: a connection the page tried would be refused and reported.
            const tried = await page.evaluate(async (probe) => {
                const violations = [];
                document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
                const fetched = await fetch(probe).then(() => 'fetched', () => 'refused');
                await new Promise((resolve) => setTimeout(resolve, 50));
                return { fetched, violations };
            }, server.url + 'probe');
            assert.deepEqual(tried, { fetched: 'refused', violations: ['connect-src'] });
            assert.ok(!server.requests.includes('/probe'));
            await context.close();
            await server.close();
        });

        // WebKitGTK's driver cannot take the network away: there the page runs from the file system only.
        const offline = Engines[engine].offline;
        test(`the zip's page runs from the file system${offline ? ' with the network off' : ''}`,
            { skip: !process.env.KALMENTRO_WEB_ZIP },
            async () => {
                const folder = mkdtempSync(join(tmpdir(), 'kalmentro-zip-'));
                try {
                    execFileSync('unzip', ['-q', process.env.KALMENTRO_WEB_ZIP, '-d', folder]);
                    const [top] = execFileSync('ls', [folder], { encoding: 'utf8' }).trim().split('\n');
                    const page = await openPage(pathToFileURL(join(folder, top, 'index.html')).href, { offline });
                    await pressAll(page, wholeRun);
                    const shown = await readScreen(page);
                    assert.equal(differenceFrom(modelFor(wholeRun).ended, shown), null);
                    assert.match(scoreLine(shown), /score/i);
                    await closePage(page);
                } finally {
                    rmSync(folder, { recursive: true, force: true });
                }
            });
    });

    describe('bad input', () => {
        // Everything but Enter and the break keys, so that all of it stays at one prompt.
        const RandomKeys = [
            ...'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!"#$%&\'()*+,-./:;<=>?@[]^_`{|}~',
            'Space', 'Backspace', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Escape', 'Home', 'End',
            'Delete', 'Insert', 'PageUp', 'PageDown', 'F1', 'F2', 'F10', 'Control+c', 'Control+z', 'Control+a',
            'Alt+x', 'ä', 'é', '€', // not Tab, which leaves the terminal
        ];
        const press = (page, key) => (key.length === 1 && key > '~' ? page.keyboard.insertText(key) : page.keyboard.press(key));

        function randomKeys(count, seed) {
            let state = seed;
            const next = () => {
                state = (state * 1103515245 + 12345) % 2147483648;
                return state;
            };
            return Array.from({ length: count }, () => RandomKeys[next() % RandomKeys.length]);
        }

        // The answer typed at the prompt of section 1: from the prompt, which may have scrolled up, to the cursor.
        async function answerLength(page) {
            const prompt = 'Which would your reaction most likely be (A-E)? >';
            const shown = await readScreen(page);
            const promptRow = shown.rows.findIndex((row) => row.startsWith(prompt));
            return (shown.cursor[0] - 1 - promptRow) * 80 + shown.cursor[1] - 1 - prompt.length;
        }

        test('5,000 random keystrokes at a prompt neither crash nor stall it, and the run goes on', async () => {
            const page = await openPage();
            await pressAll(page, [' ', ' ']);
            for (const key of randomKeys(5000, 19)) {
                await press(page, key);
            }
            await settled(page);
            const length = await answerLength(page);
            assert.ok(length >= 0 && length <= 255, `${length} characters`);
            await pressAll(page, ['Escape', 'c', 'Enter']);
            await assertShows(page, modelFor([' ', ' ', 'c', 'Enter']).ended, 'section 2');
            await closePage(page);
        });

        test('a 1 MB paste at a prompt keeps 255 characters, and the run goes on', async () => {
            const paste = Array.from({ length: 1 << 20 }, (_, index) => String.fromCharCode(33 + (index % 94))).join('');
            const keys = [' ', ' ', paste, 'Enter', 'c', 'Enter'];
            const model = modelFor(keys);
            const page = await openPage();
            await pressAll(page, [' ', ' ']);
            const started = Date.now();
            await page.evaluate((text) => {
                const data = new DataTransfer();
                data.setData('text/plain', text);
                // Firefox gives a made-up paste event its clipboard from `dataType` and `data` alone.
                const event = new ClipboardEvent('paste', { clipboardData: data, dataType: 'text/plain', data: text, bubbles: true });
                document.activeElement.dispatchEvent(event);
            }, paste);
            await settled(page);
            assert.ok(Date.now() - started < Patience);
            await assertShows(page, model.beforeKeys[3], 'after the paste');
            assert.equal(await answerLength(page), 255);
            await pressAll(page, ['Enter']);
            await assertShows(page, model.beforeKeys[4], 'the paste rejected');
            await pressAll(page, ['c', 'Enter']);
            await assertShows(page, model.ended, 'section 2');
            await closePage(page);
        });
    });
});
