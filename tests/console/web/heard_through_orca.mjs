// The page as a blind person hears it: Orca reading it in Firefox ESR and in
// Chromium on a desktop of its own (tests/kit/desktop.mjs), keys typed on
// the X server's keyboard, and what Orca sent to speech-dispatcher held
// against the program's own screens (the Console's model for the same keys).
// Each new screen is heard whole, once, as one announcement; a refused
// answer in a few words; the end once; and reading the page in browse mode
// after the end meets the result once, in screen order.
//
// Against any build of the page (a folder with index.html), one engine or
// both (firefox, chromium; both unless KALMENTRO_ENGINES names them):
//   make web-model
//   KALMENTRO_WEB_DIR=/path/to/build/web KALMENTRO_WEB_MODEL=$PWD/build/test/tests/kalmentro_web_model \
//     KALMENTRO_ENGINES=firefox node --test tests/console/web/heard_through_orca.mjs
// KALMENTRO_SCREEN_READER_LOGS=folder keeps, for each engine, what Orca sent
// to speech-dispatcher and Orca's debug file (why it said what it said).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { modelFor } from '../../kit/browser.mjs';
import { startDesktop } from '../../kit/desktop.mjs';

const pageUrl = pathToFileURL(join(process.env.KALMENTRO_WEB_DIR, 'index.html')).href;
// Where each engine's speech-dispatcher log and Orca's debug file are kept, if anywhere.
const logsFolder = process.env.KALMENTRO_SCREEN_READER_LOGS;
const EngineTimeout = 300_000;

// Each browser as a person starts it, with a profile of its own and none
// of its own traffic leaving the machine.
const FirefoxPreferences = {
    'network.dns.forceResolve': '127.0.0.1',
    'browser.shell.checkDefaultBrowser': false,
    'browser.aboutwelcome.enabled': false,
    'browser.startup.homepage_override.mstone': 'ignore',
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
};
const Browsers = {
    firefox: (profile) => {
        writeFileSync(join(profile, 'user.js'), Object.entries(FirefoxPreferences)
            .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(''));
        return ['firefox-esr', ['--no-remote', '--new-instance', '--profile', profile, pageUrl]];
    },
    chromium: (profile) => ['chromium', ['--force-renderer-accessibility', `--user-data-dir=${profile}`,
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), // chromium will not start sandboxed as root
        '--no-first-run', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', pageUrl]],
};
const engines = (process.env.KALMENTRO_ENGINES?.split(/[\s,]+/) ?? Object.keys(Browsers))
    .filter((engine) => Browsers[engine]);

// The keys of a whole run: the title, the introduction, a refused answer in
// section 1, then every answer, and the analysis's pause; as the browser
// tests name them, and as xdotool does.
const Answers = 'DDDDDDDDDDDDDDDDDDDDDDDDDBBBBBBBBBB';
const keys = [' ', ' ', 'x', 'Enter', ...[...Answers].flatMap((letter) => [letter.toLowerCase(), 'Enter']), ' '];
const XKeys = { ' ': 'space', Enter: 'Return' };
// What Orca's key echo says of each key as it is pressed: not the page's words.
const Echoes = new Set(['space', 'return', ...'abcdefghijklmnopqrstuvwxyz']);

const Ended = 'The questionnaire has ended.';
// The input's name and description, as the page says them at load and Orca as the focus comes back.
const Name = 'Keys for the questionnaire';
const Description = 'Pause or Ctrl+\\ ends the questionnaire. Tab leaves the terminal. '
    + 'In Orca, Insert+A then Insert+F1 says the screen again, and Insert+A comes back to the keys.';
const wordsOf = (text) => text.replace(/\s+/g, ' ').trim();
const linesOf = (screen) => screen.rows.map(wordsOf).filter((line) => line.length > 0);
// A screen's words as speech has them: its lines in order, one space apart.
const heardAs = (screen) => linesOf(screen).join(' ');
const count = (text, words) => text.split(words).length - 1;

// The messages that carry any of a screen's words: a whole line of it, or a
// part of its text (a line cut off). Orca's own words (the frame, the mode,
// a key's echo) carry none.
function aboutScreen(messages, screen) {
    const lines = linesOf(screen);
    const whole = heardAs(screen);
    return messages.filter((message) => !Echoes.has(message)
        && (lines.some((line) => message.includes(line)) || (message.length > 3 && whole.includes(message))));
}

for (const engine of engines) {
    describe(`${engine} through Orca`, { timeout: EngineTimeout }, () => {
        const model = modelFor(keys);
        const at = (typed) => model.beforeKeys[typed];
        let desktop;
        let typed = 0;
        let heard = 0;

        // Types the run's keys up to `until`, and gives what Orca sent from
        // the first of them on, once `done` holds for what was sent and
        // nothing more has come for a while.
        async function typeUpTo(until, done, waits) {
            const names = keys.slice(typed, until).map((key) => XKeys[key] ?? key);
            typed = until;
            if (names.length > 0) {
                desktop.keys(names);
            }
            const messages = await desktop.spokenAfter(heard, { done, ...waits });
            heard += messages.length;
            return messages;
        }
        // The screen's last line said after the last key's echo: a screen
        // passed on the way may end with the same prompt.
        const endsWith = (screen) => (messages) => messages
            .slice(messages.findLastIndex((message) => Echoes.has(message)) + 1)
            .some((message) => message.includes(linesOf(screen).at(-1)));

        before(async () => {
            desktop = await startDesktop();
            const [program, args] = Browsers[engine](desktop.folder('profile'));
            desktop.start(program, args);
        });
        after(async () => {
            await desktop?.stop({ keepLogsIn: logsFolder && join(logsFolder, engine) });
        });

        // Each screen where the program waits for a key: the keys typed up to it.
        const Screens = [
            ['the title, on load', 0],
            ['the introduction', 1],
            ['section 1', 2],
            ['section 2\'s first screen', 6],
            ['section 8\'s first question, reached by typing ahead', 4 + 2 * 25],
            ['the analysis, reached by typing ahead', keys.length - 1],
        ];
        const refusal = 4;

        // Speech for the load is over before the first key, so that nothing
        // of it is cut off.
        test('at load: the title heard whole, once, then the input\'s name and description, once, to their end',
            async () => {
                const title = heardAs(at(0));
                const said = await typeUpTo(0, (messages) => messages.some((message) => message.endsWith(Description)),
                    { silent: true, patience: 60_000 });
                const all = said.join(' ');
                assert.deepEqual(aboutScreen(said, at(0)), [`${title} ${Name}: ${Description}`], said.join('\n'));
                assert.deepEqual([count(all, Name), count(all, Description)], [1, 1], said.join('\n'));
                // After Orca's words on the page's loading, whichever it says.
                const loading = said.findLastIndex((message) => /^(Finished loading|Loading\. Please wait)/.test(message));
                assert.ok(loading < said.findIndex((message) => message.includes(Name)), said.join('\n'));
                const cut = desktop.speech().filter((message) => !message.heard).map((message) => message.words);
                assert.deepEqual(cut, [], 'cut off');
            });

        // Tab and Shift+Tab: the page's button, then the input again, named and described.
        test('the focus back in the input: its name and description said once', async () => {
            desktop.keys(['Tab']);
            await desktop.spokenAfter(heard, { done: (messages) => messages.length > 0, quiet: 1000 });
            desktop.keys(['shift+Tab']);
            const said = await desktop.spokenAfter(heard, { done: (messages) => messages.join(' ').includes(Description) });
            heard += said.length;
            const all = said.join(' ');
            assert.deepEqual([count(all, Name), count(all, Description)], [1, 1], said.join('\n'));
        });

        for (const [name, until] of Screens.slice(1, 3)) {
            test(`${name}: heard whole, once`, async () => {
                const said = await typeUpTo(until, endsWith(at(until)));
                assert.deepEqual(aboutScreen(said, at(until)), [heardAs(at(until))], said.join('\n'));
            });
        }

        test('a refused answer: the question asked again in a few words', async () => {
            const said = await typeUpTo(refusal, endsWith(at(refusal)));
            const [prompt, firstLine] = [linesOf(at(refusal)).at(-1), linesOf(at(refusal))[1]];
            const asked = aboutScreen(said, at(refusal));
            assert.equal(asked.length, 1, said.join('\n'));
            assert.ok(asked[0].endsWith(prompt) && !asked[0].includes(firstLine), said.join('\n'));
        });

        const typedAhead = ([name, until]) => test(`${name}: heard whole, once`, async () => {
            const said = await typeUpTo(until, endsWith(at(until)));
            // Screens passed on the way may be said in part, cut off by the next.
            assert.deepEqual(aboutScreen(said, at(until)).slice(-1), [heardAs(at(until))], said.join('\n'));
            assert.equal(aboutScreen(said, at(until)).filter((message) => message === heardAs(at(until))).length, 1,
                said.join('\n'));
        });
        typedAhead(Screens[3]);

        // As the page tells: Orca's review of the last live message, which
        // it gives in browse mode only. The keys are Orca's: none reaches the
        // program, or the screens typed from here on would not be the model's.
        test('the screen said again: Insert+A, Insert+F1, Insert+A', async () => {
            const screen = heardAs(at(Screens[3][1]));
            desktop.keys(['Insert+a', 'Insert+F1', 'Insert+a']);
            const said = await desktop.spokenAfter(heard, {
                done: (messages) => messages.includes(screen) && messages.at(-1) === 'Focus mode' });
            heard += said.length;
            // Orca may cut its own "Browse mode" short with the screen.
            assert.deepEqual(said.filter((message) => message !== 'Browse mode'), [screen, 'Focus mode'], said.join('\n'));
        });

        Screens.slice(4).forEach(typedAhead);

        test('the result: heard whole, once, then the end, once', async () => {
            const said = await typeUpTo(keys.length, (messages) => messages.some((message) => message.includes(Ended)));
            // The end's words may come in the same announcement.
            const result = aboutScreen(said, model.ended)
                .map((message) => (message.endsWith(` ${Ended}`) ? message.slice(0, -Ended.length - 1) : message));
            assert.deepEqual(result, [heardAs(model.ended)], said.join('\n'));
            assert.equal(said.filter((message) => message.includes(Ended)).length, 1, said.join('\n'));
        });

        test('read in browse mode after the end: the result once, in screen order, the score line once', async () => {
            // Browse mode, unless Orca is in it already; the top of the page; say all.
            const modes = desktop.spoken().filter((message) => /^(Browse|Focus) mode$/.test(message));
            if (modes.at(-1) !== 'Browse mode') {
                desktop.keys(['Insert+a']);
            }
            desktop.keys(['Control+Home', 'KP_Add']);
            // Say all goes on a line at a time, as each is spoken.
            const said = await typeUpTo(keys.length, (messages) => messages.some((message) => message.includes(Ended)),
                { quiet: 8000, patience: 90_000 });
            const text = wordsOf(said.join(' '));
            const scoreLine = linesOf(model.ended)[0];
            assert.equal(count(text, scoreLine), 1, said.join('\n'));
            assert.equal(count(text, heardAs(model.ended)), 1, said.join('\n'));
            assert.equal(count(text, Ended), 1, said.join('\n'));
        });
    });
}
