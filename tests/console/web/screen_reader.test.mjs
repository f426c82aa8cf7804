// What a screen reader gets: the live region's words, each screen once,
// whole, as one message, when the program waits for a key, gone from the
// page once said (in each engine, read with a MutationObserver); the focus
// and the words at the end; and the accessibility tree (Chromium only,
// through the DevTools protocol): the text view holding each screen as its
// paragraphs, a sentence over two rows whole, the grid hidden, the landmark, the language, the names, nothing
// called clickable.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Engines, modelFor, pressAll, settled } from '../../kit/browser.mjs';
import { forEachEngine } from '../../kit/each_engine.mjs';
import { closePage, openPage, openRecordingSpoken, spokenSoFar, textOfModel } from '../../kit/page_views.mjs';

const pageUrl = pathToFileURL(join(process.env.KALMENTRO_WEB_DIR, 'index.html')).href;

const linesOf = (screen) => screen.rows.map((row) => row.trim()).filter((row) => row.length > 0);
const spoken = (screen) => linesOf(screen).join('\n');
// The screen's words in order, as the text view's paragraphs hold them.
const wordsOf = (text) => text.split(/\s+/).filter(Boolean);
const screenWords = (screen) => textOfModel(screen).words.map(({ word }) => word);
// A sentence of section 1 that goes on over two of its rows.
const OverTwoRows = 'You come upon a gruesome traffic accident in which you are not involved in any way.';
const Ended = 'The questionnaire has ended.';
const AskedAgain = 'Not accepted; asked again: ';
const HearAgain = 'In Orca, Insert+A then Insert+F1 says the screen again, and Insert+A comes back to the keys.';
const Description = `Pause or Ctrl+\\ ends the questionnaire. Tab leaves the terminal. ${HearAgain}`;
// Said after the first screen, once: the input's name and description.
const Instructions = `Keys for the questionnaire:\n${Description.replace('terminal. ', 'terminal.\n')}`;

// Once the live region has let its last message go (a few seconds after it).
const regionEmptied = (page) => page.waitForFunction(() => document.getElementById('spoken').childElementCount === 0,
    null, { timeout: 10000, polling: 100 });
// How often the page's text holds these words: the text view, the line below and the live region.
const timesOnPage = (page, words) => page.evaluate((text) => ['screen', 'ended', 'spoken']
    .map((id) => document.getElementById(id).textContent).join('\n').split(text).length - 1, words);

// The accessibility tree as Chromium gives it to a screen reader.
async function accessibilityTree(page) {
    const session = await page.context().newCDPSession(page);
    const { nodes } = await session.send('Accessibility.getFullAXTree');
    await session.detach();
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const within = (node, test) => {
        for (let at = node; at; at = byId.get(at.parentId)) {
            if (test(at)) {
                return true;
            }
        }
        return false;
    };
    const named = (role, name) => (node) => node.role?.value === role && (!name || node.name?.value === name);
    const shown = nodes.filter((node) => !node.ignored);
    return {
        has: (role, name) => shown.some(named(role, name)),
        find: (role, name) => shown.find(named(role, name)),
        // The text of the static text nodes within the named node, in order, its blanks collapsed.
        textWithin: (role, name) => shown.filter((node) => node.role?.value === 'StaticText'
            && within(node, named(role, name))).map((node) => node.name.value).join(' ').replace(/\s+/g, ' ').trim(),
        // The paragraphs within the named node, each as its text up to its line break.
        linesWithin: (role, name) => shown.filter((node) => node.role?.value === 'paragraph' && within(node, named(role, name)))
            .map((paragraph) => shown.filter((node) => ['StaticText', 'LineBreak'].includes(node.role?.value)
                && node.parentId === paragraph.nodeId).map((node) => node.name.value).join('')),
        // How many static texts hold these words, anywhere in the page.
        anywhere: (words) => shown.filter((node) => node.role?.value === 'StaticText' && node.name?.value.includes(words))
            .length,
        // Static text holding these words, outside the text view and the live region.
        elsewhere: (words) => shown.filter((node) => node.role?.value === 'StaticText' && node.name?.value.includes(words)
            && !within(node, named('region', 'The screen')) && !within(node, (at) => at.properties?.some(
                (property) => property.name === 'live' && property.value.value !== 'off'))),
    };
}

// The page's own click, mouse-down and mouse-up listeners on the text view,
// its ancestors, the document and the window (not the driver's): with one,
// Chromium and Firefox have screen readers call the text under it clickable.
async function clickListeners(page) {
    const session = await page.context().newCDPSession(page);
    const scripts = new Map();
    session.on('Debugger.scriptParsed', ({ scriptId, url }) => scripts.set(scriptId, url));
    await session.send('Debugger.enable');
    const found = [];
    const targets = ['window', 'document',
        ...['html', 'body', 'main', '#screen'].map((selector) => `document.querySelector('${selector}')`)];
    for (const target of targets) {
        const { result } = await session.send('Runtime.evaluate', { expression: target });
        const { listeners } = await session.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
        found.push(...listeners.filter((listener) => ['click', 'mousedown', 'mouseup'].includes(listener.type)
            && scripts.get(listener.scriptId)?.startsWith('file:')).map((listener) => `${target}: ${listener.type}`));
    }
    await session.detach();
    return found;
}

forEachEngine((engine, browser) => {
    describe('the live region', () => {
        const recorded = Engines[engine].initScripts ? ''
            : ' (recorded from the end of the load: the driver runs no script before the page\'s own)';

        test(`says each screen once when it waits for a key, a refused answer in a few words, and the end${recorded}`,
            async () => {
                // The title, the introduction, section 1, a refused answer, section 2, a refused answer, the break key.
                const keys = [' ', ' ', 'x', 'Enter', 'd', 'Enter', 'x', 'Enter', 'Control+Backslash'];
                const model = modelFor(keys);
                const page = await openRecordingSpoken(browser, engine, pageUrl);
                await pressAll(page, keys);
                assert.deepEqual(await spokenSoFar(page), [
                    `${spoken(model.beforeKeys[0])}\n${Instructions}`,
                    spoken(model.beforeKeys[1]),
                    spoken(model.beforeKeys[2]),
                    'Not accepted; asked again: Which would your reaction most likely be (A-E)? >',
                    spoken(model.beforeKeys[6]),
                    'Not accepted; asked again: What is your answer? (A-D)  >',
                    Ended,
                ]);
                // One element a message: screen readers drop or shuffle a message of many.
                assert.equal(await page.evaluate(() => window.spokenElements), 1);
                assert.deepEqual(await page.evaluate(() => ['aria-live', 'aria-atomic']
                    .map((name) => document.getElementById('spoken').getAttribute(name))), ['polite', 'true']);
                assert.deepEqual(await closePage(page), []);
            });

        test(`a whole run ends with its result said once, then the end${recorded}`, async () => {
            const Answers = 'DDDDDDDDDDDDDDDDDDDDDDDDDDBBBBBBBBBB';
            const keys = [' ', ' ', ...[...Answers].flatMap((letter) => [letter.toLowerCase(), 'Enter']), ' '];
            const model = modelFor(keys);
            const page = await openRecordingSpoken(browser, engine, pageUrl);
            await pressAll(page, keys);
            const said = await spokenSoFar(page);
            // The result is drawn as the run ends, without a wait: said with the end.
            assert.deepEqual(said.slice(-2), [spoken(model.beforeKeys[keys.length - 1]), `${spoken(model.ended)}\n${Ended}`]);
            // The same question asked again is news each time, though in the same words.
            assert.equal(new Set(said).size, said.length, said.join('\n---\n'));
            // Read through, the page holds the result once, in the text view, and the end once, on the line below.
            await regionEmptied(page);
            const result = linesOf(model.ended);
            assert.deepEqual(await Promise.all([result[0], result[result.length - 1], Ended]
                .map((words) => timesOnPage(page, words))), [1, 1, 1]);
            assert.deepEqual(await closePage(page), []);
        });

        // A screen reader falls behind and makes the browser slow: frames
        // late, writes shown late, keys typed ahead. Whatever goes into the
        // region is the screen as it stands then, never one the program has
        // left, and the screen it waits at is said: after a burst of answers,
        // and after an answer whose Enter comes while its letter's echo is on
        // its way to the screen.
        test('on a slow browser: each message the screen as it stands, the screen waited at said', async () => {
            const burst = [...'DDDDDDDDD'].flatMap((letter) => [letter.toLowerCase(), 'Enter']);
            const keys = [' ', ' ', 'd', 'Enter', ...burst, 'd', 'Enter'];
            const page = await openRecordingSpoken(browser, engine, pageUrl);
            await pressAll(page, keys.slice(0, 4));
            const pause = (milliseconds) => new Promise((resolve) => { setTimeout(resolve, milliseconds); });
            const lastSaid = async () => (await spokenSoFar(page)).at(-1);
            await page.evaluate(() => {
                window.requestAnimationFrame = (frame) => setTimeout(() => frame(performance.now()), 600);
            });
            for (const key of burst) {
                await page.keyboard.press(key);
                await pause(150);
            }
            await settled(page);
            assert.equal(await lastSaid(), spoken(modelFor(keys.slice(0, -2)).ended), 'after the burst');
            await page.evaluate(() => {
                const write = terminal.write.bind(terminal);
                terminal.write = (data, done) => setTimeout(() => write(data, done), 700);
            });
            await page.keyboard.press('d');
            await pause(1000); // the letter shown, the frame after it not yet come
            await page.keyboard.press('Enter');
            await settled(page);
            assert.equal(await lastSaid(), spoken(modelFor(keys).ended), 'after the answer');
            const [said, over] = await page.evaluate(() => [window.spokenLog, window.spokenOver]);
            assert.deepEqual(said, said.map((message, index) => (message.startsWith(AskedAgain)
                ? `${AskedAgain}${over[index].at(-1)}` : [...over[index], ...(index === 0 ? [Instructions] : [])].join('\n'))));
            assert.deepEqual(await closePage(page), []);
        });

        test('at the end the focus is on the screen, the input hidden from screen readers; one Tab to start again',
            async () => {
                const page = await openPage(browser, pageUrl);
                const input = () => page.evaluate(() => ['aria-hidden', 'aria-label', 'aria-describedby']
                    .map((name) => terminal.textarea.getAttribute(name)));
                // Until the focus has left the input, its name is xterm.js's and it has no description: the page says them.
                assert.deepEqual(await input(), [null, 'Terminal input', null]);
                const running = [null, 'Keys for the questionnaire', 'running-words hear-again-words'];
                await pressAll(page, [' ', 'Control+Backslash', ' ']);
                assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
                await page.waitForFunction(() => terminal.textarea.hasAttribute('aria-describedby'), null,
                    { timeout: 5000, polling: 100 });
                assert.deepEqual(await input(), ['true', ...running.slice(1)]);
                await page.keyboard.press('Tab');
                assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
                await page.keyboard.press('Enter');
                await settled(page);
                assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
                assert.deepEqual(await input(), running);
                assert.deepEqual(await closePage(page), []);
            });
    });

    if (Engines[engine].devTools) {
        describe('the accessibility tree (Chromium only)', () => {
            test('holds each screen as its paragraphs, once; the grid hidden; a landmark, the language, named controls',
                async () => {
                    const keys = [' ', ' ', 'x', 'Enter', 'Control+Backslash'];
                    const model = modelFor(keys);
                    const page = await openPage(browser, pageUrl);
                    // The break key at the prompt leaves the screen as it is.
                    const steps = [[0, 'the title', model.beforeKeys[0]], [2, 'section 1', model.beforeKeys[2]],
                        [4, 'the refused answer asked again', model.ended]];
                    let typed = 0;
                    for (const [index, step, screen] of steps) {
                        await pressAll(page, keys.slice(typed, index));
                        typed = index;
                        const tree = await accessibilityTree(page);
                        const lines = linesOf(screen);
                        const paragraphs = tree.linesWithin('region', 'The screen');
                        assert.deepEqual(wordsOf(paragraphs.join(' ')), screenWords(screen), step);
                        assert.ok(paragraphs.every((paragraph) => paragraph === '' || paragraph.endsWith('\n')), step);
                        assert.equal(paragraphs.some((paragraph) => paragraph.includes(OverTwoRows)), index > 0, step);
                        assert.deepEqual(tree.elsewhere(lines[lines.length - 1]), [], `${step}: read twice`);
                    }
                    let tree = await accessibilityTree(page);
                    assert.ok(tree.has('main'));
                    const toggle = tree.find('button', 'Show as text') ?? tree.find('ToggleButton', 'Show as text');
                    assert.equal(toggle?.properties?.find((property) => property.name === 'pressed')?.value.value, 'false');
                    // The page says the input's name and description at load; the input has them once the focus has left it.
                    const input = tree.find('textbox', 'Terminal input');
                    assert.ok(input && !input.description?.value, 'described at load');
                    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
                    assert.deepEqual(await clickListeners(page), [], 'a click listener has the text called clickable');
                    await pressAll(page, keys.slice(typed));
                    tree = await accessibilityTree(page);
                    assert.deepEqual(wordsOf(tree.linesWithin('region', 'The screen').join(' ')), screenWords(model.ended));
                    assert.ok(tree.has('button', 'Start it again'));
                    assert.equal(tree.find('textbox'), undefined, 'no input to type into');
                    // Once the live region has let go of its message, the page holds the screen and the end once.
                    await regionEmptied(page);
                    tree = await accessibilityTree(page);
                    const lastLine = linesOf(model.ended).at(-1);
                    assert.deepEqual([tree.anywhere(lastLine), tree.anywhere(Ended)], [1, 1]);
                    assert.deepEqual(await closePage(page), []);
                });
        });
    }
});
