// The web page's figures for the bench, one line each (see web_figures.h):
// navigation to the title on the screen against a page of xterm.js alone
// writing the same title bytes, in a desktop's window (the grid) and in a
// phone's (the text view, against the baseline's own text of its buffer),
// the program and the baseline in turn, each first in every other round;
// the bytes the page transfers, compressed before the first round, and
// the program's own share of them; the size of its wasm; a key event to its
// echo on the screen, in both views.
// Usage: node web_bench.mjs --rounds N --page FOLDER --title FILE
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';
import { launch, Patience, pressAll, serve, settled } from '../tests/kit/browser.mjs';
import { PageBytesBudget } from './web_budget.mjs';

const { values: options } = parseArgs({
    options: { rounds: { type: 'string' }, page: { type: 'string' }, title: { type: 'string' } },
});
const rounds = Number(options.rounds);
const TitleText = 'PRESS ANY KEY TO CONTINUE';
const Echoed = '(A-E)? >x'; // the first prompt, with the key typed

// The baseline: the same terminal on the same policy at the page's font
// size, and only the title's bytes written into it. Opened with "?text",
// it puts the buffer's rows in a text element once they are written, as
// the page's text view does at a phone's size.
function baselinePage(pageFolder, titleBytes, fontSize) {
    const folder = mkdtempSync(join(tmpdir(), 'kalmentro-baseline-'));
    for (const file of ['xterm.js', 'xterm.css']) {
        copyFileSync(join(pageFolder, file), join(folder, file));
    }
    const csp = readFileSync(join(pageFolder, 'index.html'), 'utf8').match(/<meta http-equiv="Content-Security-Policy"[^>]*>/)[0];
    writeFileSync(join(folder, 'index.html'), `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">${csp}<link rel="stylesheet" href="xterm.css"></head>
<body style="margin:0;background:#000"><div id="terminal"></div><div id="screen"></div>
<script src="xterm.js" defer></script><script src="baseline.js" defer></script></body></html>
`);
    writeFileSync(join(folder, 'baseline.js'), `'use strict';
const terminal = new Terminal({ cols: 80, rows: 25, scrollback: 0, fontFamily: 'monospace', fontSize: ${fontSize},
    theme: { background: '#000000', foreground: '#aaaaaa', black: '#000000', white: '#aaaaaa', brightYellow: '#ffff55' } });
terminal.open(document.getElementById('terminal'));
terminal.write(${JSON.stringify(titleBytes.toString('latin1'))}, () => {
    if (location.search === '?text') {
        const buffer = terminal.buffer.active;
        document.getElementById('screen').replaceChildren(...Array.from({ length: terminal.rows }, (unused, y) => {
            const row = document.createElement('div');
            row.textContent = buffer.getLine(y).translateToString(true);
            return row;
        }));
    }
});
`);
    return folder;
}

const Viewport = { width: 1280, height: 800 };
const PhoneViewport = { width: 390, height: 844 };
const TerminalRows = '.xterm-rows';
const TextView = '#screen';

async function pageFontSize(browser, server) {
    const page = await browser.newPage({ viewport: Viewport });
    await page.goto(server.url);
    const size = await page.evaluate(() => terminal.options.fontSize);
    await page.close();
    return size;
}

// Milliseconds from the start of navigation to the title's last line in
// the element that shows it: the terminal's rows or the text view.
async function titleShown(browser, server, viewport = Viewport, shownIn = TerminalRows) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.addInitScript(([text, selector]) => {
        new MutationObserver((changes, observer) => {
            const rows = document.querySelector(selector);
            if (rows && rows.textContent.includes(text)) {
                window.titleShownAt = performance.now();
                observer.disconnect();
            }
        }).observe(document, { childList: true, subtree: true, characterData: true });
    }, [TitleText, shownIn]);
    const before = server.bytesSent;
    await page.goto(shownIn === TextView ? `${server.url}?text` : server.url);
    await page.waitForFunction(() => window.titleShownAt !== undefined, null, { timeout: Patience });
    const milliseconds = await page.evaluate(() => window.titleShownAt);
    await context.close();
    return { milliseconds, bytes: server.bytesSent - before };
}

// Milliseconds from a key's keydown to its character on the screen, at the
// first prompt: in the terminal's rows, or in the text view at a phone's size.
async function echoes(browser, server, viewport = Viewport, shownIn = TerminalRows) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(server.url);
    await settled(page);
    await pressAll(page, [' ', ' ']);
    await page.evaluate(([echoed, selector]) => {
        const rows = document.querySelector(selector);
        window.addEventListener('keydown', (event) => {
            if (event.key !== 'x') {
                return;
            }
            window.keyAt = event.timeStamp;
            window.echoAt = undefined;
            new MutationObserver((changes, observer) => {
                if (rows.textContent.includes(echoed)) {
                    window.echoAt = performance.now();
                    observer.disconnect();
                }
            }).observe(rows, { childList: true, subtree: true, characterData: true });
        }, true);
    }, [Echoed, shownIn]);
    const times = [];
    for (let round = 0; round < rounds; round += 1) {
        await page.keyboard.press('x');
        await page.waitForFunction(() => window.echoAt !== undefined, null, { timeout: Patience });
        times.push(await page.evaluate(() => window.echoAt - window.keyAt));
        await pressAll(page, ['Backspace']);
        await page.waitForFunction(([echoed, selector]) => !document.querySelector(selector).textContent.includes(echoed),
            [Echoed, shownIn], { timeout: Patience });
    }
    await context.close();
    return times;
}

// The wasm inside kalmentro.js: the string literal that begins with its
// magic number, one byte per character.
function wasmSize(pageFolder) {
    const script = readFileSync(join(pageFolder, 'kalmentro.js'), 'utf8');
    const start = script.indexOf('\0asm');
    let size = 0;
    for (let at = start; script[at] !== '"'; at += script[at] === '\\' ? 2 : 1) {
        size += 1;
    }
    return size;
}

// What the page loads, compressed as the server sends it: all of it, and
// the program's own share (all but xterm.js and its style).
const xtermBytes = (pageFolder) => ['xterm.js', 'xterm.css']
    .reduce((sum, file) => sum + gzipSync(readFileSync(join(pageFolder, file)), { level: 9 }).length, 0);

const line = (name, unit, baseline, judged, bound, limit, program, baselineValues = []) =>
    [name, unit, baseline, judged, bound, limit, program.map((v) => v.toFixed(3)).join(','),
        baselineValues.map((v) => v.toFixed(3)).join(',')].join('\t');

const browser = await launch();
const program = await serve(options.page, { gzip: true });
const baselineFolder = baselinePage(options.page, readFileSync(options.title), await pageFontSize(browser, program));
const baseline = await serve(baselineFolder, { gzip: true });
try {
    const title = { program: [], baseline: [] };
    const phoneTitle = { program: [], baseline: [] };
    const bytes = { program: [], baseline: [] };
    // Each pair timed in turn, the program first in every other round.
    const inTurn = async (round, measure) => {
        const sides = round % 2 === 0 ? ['program', 'baseline'] : ['baseline', 'program'];
        const times = {};
        for (const side of sides) {
            times[side] = await measure(side);
        }
        return times;
    };
    const servers = { program, baseline };
    for (let round = -1; round < rounds; round += 1) { // the first round warms up
        const shown = await inTurn(round, (side) => titleShown(browser, servers[side]));
        const onPhone = await inTurn(round, (side) => titleShown(browser, servers[side], PhoneViewport, TextView));
        if (round >= 0) {
            for (const side of ['program', 'baseline']) {
                title[side].push(shown[side].milliseconds);
                phoneTitle[side].push(onPhone[side].milliseconds);
                bytes[side].push(shown[side].bytes);
            }
        }
    }
    const echo = await echoes(browser, program);
    const phoneEcho = await echoes(browser, program, PhoneViewport, TextView);
    const xterm = xtermBytes(options.page);
    console.log([
        line('web: title on screen from navigation', 'ms', 'xterm.js alone', 'ratio', 'at-most', 1.15,
            title.program, title.baseline),
        line('web: title in the text view on a phone (390 x 844) from navigation', 'ms', 'xterm.js alone, as text',
            'ratio', 'at-most', 1.15, phoneTitle.program, phoneTitle.baseline),
        line('web: bytes transferred, gzip -9', 'B', 'xterm.js alone', 'value', 'at-most', PageBytesBudget,
            bytes.program, bytes.baseline),
        line('web: the program\'s own bytes (all but xterm.js and its style), gzip -9', 'B', '', 'reported', 'at-most', 0,
            [bytes.program[0] - xterm]),
        line('web: wasm', 'B', '', 'reported', 'at-most', 0, [wasmSize(options.page)]),
        line('web: key event to echo on screen', 'ms', '', 'value', 'at-most', 16.7, echo),
        line('web: key event to echo in the text view on a phone', 'ms', '', 'value', 'at-most', 16.7, phoneEcho),
    ].join('\n'));
} finally {
    await browser.close();
    await program.close();
    await baseline.close();
    rmSync(baselineFolder, { recursive: true, force: true });
}
