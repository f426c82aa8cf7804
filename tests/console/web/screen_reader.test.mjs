// What a screen reader gets: the live region's words, each screen once,
// whole, when the program waits for a key (in each engine, read with a
// MutationObserver), and the accessibility tree (Chromium only, through
// the DevTools protocol): the text view holding each screen, the grid
// hidden, the landmark, the language, the names.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Engines, modelFor, pressAll } from '../../kit/browser.mjs';
import { forEachEngine } from '../../kit/each_engine.mjs';
import { closePage, openPage, openRecordingSpoken, spokenSoFar } from '../../kit/page_views.mjs';

const pageUrl = pathToFileURL(join(process.env.KALMENTRO_WEB_DIR, 'index.html')).href;

const linesOf = (screen) => screen.rows.map((row) => row.trim()).filter((row) => row.length > 0);
const spoken = (screen) => linesOf(screen).join('\n');
const Ended = 'The questionnaire has ended.';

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
        // Static text holding these words, outside the text view and the live region.
        elsewhere: (words) => shown.filter((node) => node.role?.value === 'StaticText' && node.name?.value.includes(words)
            && !within(node, named('region', 'The screen')) && !within(node, (at) => at.properties?.some(
                (property) => property.name === 'live' && property.value.value !== 'off'))),
    };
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
                    spoken(model.beforeKeys[0]),
                    spoken(model.beforeKeys[1]),
                    spoken(model.beforeKeys[2]),
                    'Not accepted; asked again: Which would your reaction most likely be (A-E)? >',
                    spoken(model.beforeKeys[6]),
                    'Not accepted; asked again: What is your answer? (A-D)  >',
                    Ended,
                ]);
                assert.equal(await page.evaluate(() => document.getElementById('spoken').getAttribute('aria-live')), 'polite');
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
            assert.deepEqual(await closePage(page), []);
        });
    });

    if (Engines[engine].devTools) {
        describe('the accessibility tree (Chromium only)', () => {
            test('holds each screen as text, once; the grid hidden; a landmark, the language, named controls', async () => {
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
                    assert.equal(tree.textWithin('region', 'The screen'), lines.join(' ').replace(/\s+/g, ' '), step);
                    assert.deepEqual(tree.elsewhere(lines[lines.length - 1]), [], `${step}: read twice`);
                }
                let tree = await accessibilityTree(page);
                assert.ok(tree.has('main'));
                assert.ok(tree.has('button', 'Show as text'));
                const input = tree.find('textbox', 'Keys for the questionnaire');
                assert.match(input?.description?.value ?? '', /Pause or Ctrl\+\\ ends the questionnaire\. Tab leaves the terminal\./);
                assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
                await pressAll(page, keys.slice(typed));
                tree = await accessibilityTree(page);
                assert.equal(tree.textWithin('region', 'The screen'), linesOf(model.ended).join(' ').replace(/\s+/g, ' '));
                assert.ok(tree.has('button', 'Start it again'));
                assert.ok(tree.elsewhere(Ended).length > 0, 'the end is said on the page too');
                assert.deepEqual(await closePage(page), []);
            });
        });
    }
});
