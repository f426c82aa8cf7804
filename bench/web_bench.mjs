// The web page's figures for the bench, one line each (see web_figures.h):
// navigation to the title on the screen against a page of xterm.js alone
// writing the same title bytes, in a desktop's window (the grid) and in a
// phone's (the text view); the bytes the page transfers, gzip-
// compressed; the size of its wasm; a key event to its echo on the screen.
// Usage: node web_bench.mjs --rounds N --page FOLDER --title FILE
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { launch, Patience, pressAll, serve, settled } from '../tests/kit/browser.mjs';

const { values: options } = parseArgs({
    options: { rounds: { type: 'string' }, page: { type: 'string' }, title: { type: 'string' } },
});
const rounds = Number(options.rounds);
const TitleText = 'PRESS ANY KEY TO CONTINUE';
const Echoed = '(A-E)? >x'; // the first prompt, with the key typed

// The baseline: the same terminal on the same policy at the page's font
// size, and only the title's bytes written into it.
function baselinePage(pageFolder, titleBytes, fontSize) {
    const folder = mkdtempSync(join(tmpdir(), 'kalmentro-baseline-'));
    for (const file of ['xterm.js', 'xterm.css']) {
        copyFileSync(join(pageFolder, file), join(folder, file));
    }
    const csp = readFileSync(join(pageFolder, 'index.html'), 'utf8').match(/<meta http-equiv="Content-Security-Policy"[^>]*>/)[0];
    writeFileSync(join(folder, 'index.html'), `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">${csp}<link rel="stylesheet" href="xterm.css"></head>
<body style="margin:0;background:#000"><div id="terminal"></div><script src="xterm.js" defer></script>
<script src="baseline.js" defer></script></body></html>
`);
    writeFileSync(join(folder, 'baseline.js'), `'use strict';
const terminal = new Terminal({ cols: 80, rows: 25, scrollback: 0, fontFamily: 'monospace', fontSize: ${fontSize},
    theme: { background: '#000000', foreground: '#aaaaaa', black: '#000000', white: '#aaaaaa', brightYellow: '#ffff55' } });
terminal.open(document.getElementById('terminal'));
terminal.write(${JSON.stringify(titleBytes.toString('latin1'))});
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
// the element that shows it: the terminal's rows or the page's text view.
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
    await page.goto(server.url);
    await page.waitForFunction(() => window.titleShownAt !== undefined, null, { timeout: Patience });
    const milliseconds = await page.evaluate(() => window.titleShownAt);
    await context.close();
    return { milliseconds, bytes: server.bytesSent - before };
}

// Milliseconds from a key's keydown to its character in the terminal's rows, at the first prompt.
async function echoes(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await settled(page);
    await pressAll(page, [' ', ' ']);
    await page.evaluate((echoed) => {
        const rows = document.querySelector('.xterm-rows');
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
    }, Echoed);
    const times = [];
    for (let round = 0; round < rounds; round += 1) {
        await page.keyboard.press('x');
        await page.waitForFunction(() => window.echoAt !== undefined, null, { timeout: Patience });
        times.push(await page.evaluate(() => window.echoAt - window.keyAt));
        await pressAll(page, ['Backspace']);
        await page.waitForFunction((echoed) => !document.querySelector('.xterm-rows').textContent.includes(echoed),
            Echoed, { timeout: Patience });
    }
    await page.close();
    return times;
}

function wasmSize(pageFolder) {
    const script = readFileSync(join(pageFolder, 'kalmentro.js'), 'latin1');
    const [, base64] = script.match(/data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/);
    return Buffer.from(base64, 'base64').length;
}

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
    for (let round = -1; round < rounds; round += 1) { // the first round warms up
        const shown = { program: await titleShown(browser, program), baseline: await titleShown(browser, baseline) };
        const onPhone = {
            program: await titleShown(browser, program, PhoneViewport, TextView),
            baseline: await titleShown(browser, baseline, PhoneViewport),
        };
        if (round >= 0) {
            for (const side of ['program', 'baseline']) {
                title[side].push(shown[side].milliseconds);
                phoneTitle[side].push(onPhone[side].milliseconds);
                bytes[side].push(shown[side].bytes);
            }
        }
    }
    const echo = await echoes(browser, program);
    console.log([
        line('web: title on screen from navigation', 'ms', 'xterm.js alone', 'ratio', 'at-most', 1.5,
            title.program, title.baseline),
        line('web: title in the text view on a phone (390 x 844) from navigation', 'ms', 'xterm.js alone', 'ratio',
            'at-most', 1.5, phoneTitle.program, phoneTitle.baseline),
        line('web: bytes transferred, gzip', 'B', 'xterm.js alone', 'reported', 'at-most', 0,
            bytes.program, bytes.baseline),
        line('web: wasm', 'B', '', 'reported', 'at-most', 0, [wasmSize(options.page)]),
        line('web: key event to echo on screen', 'ms', '', 'reported', 'at-most', 0, echo),
    ].join('\n'));
} finally {
    await browser.close();
    await program.close();
    await baseline.close();
    rmSync(baselineFolder, { recursive: true, force: true });
}
