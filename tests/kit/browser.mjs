// The browser side of the test kit, shared by the page's tests, the bench
// and the pictures: three engines behind the part of Playwright's API the
// tests use (tests/kit/engines/), the page served from a folder on
// 127.0.0.1, the keys a person types, and the page's terminal read cell by
// cell.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readdir, readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';

export const Patience = 20_000;

// Each engine, and what its driver can show or do beyond the common part:
// the DevTools protocol, the page's requests as events, errors thrown
// while the page loads, the network taken away, a held key repeating
// (keyboard.down again), a script run before the page's own
// (addInitScript); and the narrowest viewport its window takes (WebKitGTK's
// MiniBrowser: the width of its toolbar). A driver is loaded only when its
// engine is launched.
export const Engines = {
    chromium: {
        driver: () => import('./engines/chromium.mjs').then((module) => module.launchChromium()),
        devTools: true, requestEvents: true, loadErrors: true, offline: true, keyRepeat: true, initScripts: true,
        narrowest: 0,
    },
    firefox: {
        driver: () => import('./engines/firefox.mjs').then((module) => module.launchFirefox()),
        devTools: false, requestEvents: true, loadErrors: true, offline: true, keyRepeat: true, initScripts: true,
        narrowest: 0,
    },
    webkit: {
        driver: () => import('./engines/webkit.mjs').then((module) => module.launchWebKit()),
        devTools: false, requestEvents: false, loadErrors: false, offline: false, keyRepeat: false, initScripts: false,
        narrowest: 447,
    },
};

// The engines a test run uses: all, or those KALMENTRO_ENGINES names
// ("chromium,webkit").
export const engines = process.env.KALMENTRO_ENGINES
    ? process.env.KALMENTRO_ENGINES.split(/[\s,]+/).filter(Boolean)
    : Object.keys(Engines);
for (const engine of engines) {
    if (!Engines[engine]) {
        throw new Error(`KALMENTRO_ENGINES: no engine ${engine} (${Object.keys(Engines).join(', ')})`);
    }
}

export function launch(engine = 'chromium') {
    return Engines[engine].driver();
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// A static server of one folder on 127.0.0.1. Every request it gets is kept
// in `requests`; `hold(name)` keeps back one file until `release()`. With
// `gzip`, files go compressed, as gzip -9 makes them, all of them before the
// first request (a page timed is not kept waiting for its compression), and
// `bytesSent` counts what went.
export async function serve(folder, { gzip = false } = {}) {
    let held = null;
    let release = () => {};
    const requests = [];
    const sent = { bytes: 0 };
    const compressed = new Map();
    if (gzip) {
        for (const file of await readdir(folder)) {
            compressed.set(file, gzipSync(await readFile(join(folder, file)), { level: 9 }));
        }
    }
    const server = createServer(async (request, response) => {
        requests.push(request.url);
        const name = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
        if (name === held) {
            await new Promise((resolve) => { release = resolve; });
        }
        try {
            const file = name || 'index.html';
            const headers = { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' };
            let body;
            if (gzip) {
                body = compressed.get(file);
                if (body === undefined) {
                    throw new Error(`no file ${file}`);
                }
                headers['Content-Encoding'] = 'gzip';
            } else {
                body = await readFile(join(folder, file));
            }
            sent.bytes += body.length;
            response.writeHead(200, headers);
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    server.unref(); // a test that fails before it closes the server does not keep the run going
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        requests,
        get bytesSent() { return sent.bytes; },
        hold(name) { held = name; },
        release() { held = null; release(); },
        close() { return new Promise((resolve) => server.close(resolve)); },
    };
}

// Keys as a person types them: Playwright's key names, with their bytes for
// the native run of the same keys.
export const Keys = {
    Enter: '\r',
    Backspace: '\x7f',
    ArrowLeft: '\x1b[D',
    Escape: '\x1b',
    Space: ' ',
    'Control+c': '\x03',
};

// The break keys: Pause, alone or with Ctrl (Ctrl+Break), and Ctrl+\\.
export const BreakKeys = ['Pause', 'Control+Pause', 'Control+Backslash'];

export function bytesOf(key) {
    return Keys[key] ?? key;
}

// Waits until the program waits for a key with nothing typed left to take,
// and the terminal shows all it was sent (or the run has ended).
export async function settled(page) {
    await page.waitForFunction(() => link.idle, null, { timeout: Patience, polling: 5 });
}

export async function pressAll(page, keys) {
    for (const key of keys) {
        await page.keyboard.press(key === ' ' ? 'Space' : key);
        await settled(page);
    }
}

// The page's terminal: characters, colours (palette index, -1 for the
// default) and the cursor, from xterm.js's buffer.
export function readScreen(page) {
    return page.evaluate(() => {
        const buffer = terminal.buffer.active;
        const rows = [];
        const foregrounds = [];
        const backgrounds = [];
        const cell = buffer.getNullCell();
        for (let y = 0; y < terminal.rows; y += 1) {
            const line = buffer.getLine(buffer.viewportY + y);
            let text = '';
            const fg = [];
            const bg = [];
            for (let x = 0; x < terminal.cols; x += 1) {
                line.getCell(x, cell);
                text += cell.getChars() || ' ';
                fg.push(cell.isFgDefault() ? -1 : cell.getFgColor());
                bg.push(cell.isBgDefault() ? -1 : cell.getBgColor());
            }
            rows.push(text);
            foregrounds.push(fg);
            backgrounds.push(bg);
        }
        return {
            rows,
            foregrounds,
            backgrounds,
            cursor: [buffer.cursorY + 1, buffer.cursorX + 1],
            // Not in xterm.js's public API; the version is pinned.
            cursorVisible: !terminal._core.coreService.isCursorHidden,
            lines: buffer.length,
            cols: terminal.cols,
            rowsCount: terminal.rows,
        };
    });
}

// The first way the page's terminal differs from the Console's model, or
// null: every cell's character on black, the colour of every character
// that is not a blank (xterm.js erases in the current background only), and
// the cursor.
export function differenceFrom(model, shown) {
    for (let row = 0; row < 25; row += 1) {
        for (let column = 0; column < 80; column += 1) {
            const where = `row ${row + 1}, column ${column + 1}`;
            const character = model.rows[row][column];
            const color = parseInt(model.colors[row][column], 16);
            if (shown.rows[row][column] !== character) {
                return `${where} shows ${JSON.stringify(shown.rows[row][column])}, the model has ${JSON.stringify(character)}`
                    + `\n page:  ${shown.rows[row]}\n model: ${model.rows[row]}`;
            }
            if (shown.backgrounds[row][column] !== 0) {
                return `${where} has background ${shown.backgrounds[row][column]}, not black`;
            }
            if (character !== ' ' && shown.foregrounds[row][column] !== color) {
                return `${where} has colour ${shown.foregrounds[row][column]}, the model ${color}`;
            }
        }
    }
    if (shown.cursor[0] !== model.cursor[0] || shown.cursor[1] !== model.cursor[1]) {
        return `the cursor is at ${shown.cursor}, the output position at ${model.cursor}`;
    }
    if (shown.cursorVisible !== model.cursorVisible) {
        return `the cursor is ${shown.cursorVisible ? 'shown' : 'hidden'}, the model has it the other way`;
    }
    return null;
}

// The Console's model for the same keys, run natively (tests/console/web/web_model.cpp).
export function modelFor(keys) {
    const input = keys.map((key) => (BreakKeys.includes(key) ? 'break'
        : Buffer.from(bytesOf(key), 'latin1').toString('hex'))).join('\n') + '\n';
    const output = execFileSync(process.env.KALMENTRO_WEB_MODEL, { input, maxBuffer: 1 << 28 });
    return JSON.parse(output);
}
