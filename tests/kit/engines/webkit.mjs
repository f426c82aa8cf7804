// WebKitGTK (the engine of Safari) through Debian's webkit2gtk-driver: its
// WebKitWebDriver starts a MiniBrowser for each session, on a display of
// our own (Xvfb: WebKitGTK has no headless mode), and is driven over the
// classic WebDriver protocol behind the part of Playwright's API the tests
// use. A context is a driver with one session: a browser process of its
// own (a driver holds one session at a time).
import { createServer } from 'node:net';
import { join } from 'node:path';
import { keyActions, webDriverKey } from './keys.mjs';
import { removeFolder, temporaryFolder } from './leftovers.mjs';
import { start, startDisplay, stop } from './programs.mjs';
import { findProgram } from './find_program.mjs';

const MiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const Timeout = 60_000;
const DefaultViewport = { width: 1280, height: 720 };
const MouseButtons = { left: 0, middle: 1, right: 2 };

function freePort() {
    return new Promise((resolve, reject) => {
        const server = createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

class WebDriverError extends Error {
    // The document went away while a script ran in it.
    get unloaded() {
        return this.code === 'no such frame' || this.code === 'no such window';
    }
}

// One request of the protocol; the answer's value, or its error thrown.
async function command(base, method, path, body) {
    const response = await fetch(base + path, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(Timeout),
    });
    const { value } = await response.json();
    if (!response.ok) {
        throw Object.assign(new WebDriverError(`${method} ${path}: ${value.error}: ${value.message}`),
            { code: value.error });
    }
    return value;
}

// The function and its argument run in the page; any error raised in the
// page since the last call comes back with the result, for 'pageerror'
// (WebDriver has no events). With a deadline, the function is polled until
// it returns a true value.
// The page's policy allows no eval: the function goes in as source.
const inPage = (source) => `
const [arg, deadline, polling] = arguments;
const done = arguments[arguments.length - 1];
const errors = window.__kitErrors ?? [];
window.__kitErrors = [];
if (!window.__kitListening) {
    window.__kitListening = true;
    window.__kitErrors = [];
    addEventListener('error', (event) => window.__kitErrors.push(event.message));
    addEventListener('unhandledrejection', (event) => window.__kitErrors.push(String(event.reason)));
}
const fn = (${source});
const finish = (result) => done({ ...result, errors });
const attempt = () => Promise.resolve().then(() => fn(arg)).then((value) => {
    if (deadline === null || value) {
        finish({ value: value === undefined ? null : value });
    } else if (Date.now() > deadline) {
        finish({ timeout: true });
    } else if (polling === 'raf') {
        requestAnimationFrame(attempt);
    } else {
        setTimeout(attempt, polling);
    }
}, (error) => finish({ error: String(error && error.stack || error) }));
attempt();
`;

class Page {
    #context;
    #session;
    #listeners = { pageerror: [] };
    #chrome = null;

    constructor(context, session) {
        this.#context = context;
        this.#session = session;
        this.keyboard = {
            press: (name) => this.#keys(keyActions(name)),
            down: (name) => this.#keys([{ type: 'keyDown', value: webDriverKey(name) }]),
            up: (name) => this.#keys([{ type: 'keyUp', value: webDriverKey(name) }]),
            // Committed text, as an input event with no key, as a phone keyboard sends it.
            insertText: (text) => this.evaluate((value) => document.execCommand('insertText', false, value), text),
        };
        const to = (x, y, duration = 0) => ({
            type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration,
        });
        const press = (button = 'left') => [{ type: 'pointerDown', button: MouseButtons[button] },
            { type: 'pointerUp', button: MouseButtons[button] }];
        this.mouse = {
            click: (x, y, { button = 'left' } = {}) => this.#pointer([to(x, y), ...press(button)]),
            dblclick: (x, y) => this.#pointer([to(x, y), ...press(), ...press()]),
            move: (x, y, { steps = 1 } = {}) => this.#pointer([to(x, y, 10 * (steps - 1))]),
            down: () => this.#pointer([{ type: 'pointerDown', button: MouseButtons.left }]),
            up: () => this.#pointer([{ type: 'pointerUp', button: MouseButtons.left }]),
        };
    }

    #pointer(actions) {
        return this.#session('POST', '/actions', {
            actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
        });
    }

    context() {
        return this.#context;
    }

    #keys(actions) {
        return this.#session('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    }

    async #run(fn, arg, deadline = null, polling = 'raf') {
        const result = await this.#session('POST', '/execute/async',
            { script: inPage(fn.toString()), args: [arg ?? null, deadline, polling] });
        for (const message of result.errors ?? []) {
            for (const listener of this.#listeners.pageerror) {
                listener(new Error(message));
            }
        }
        if (result.error) {
            throw new Error(`in the page: ${result.error}`);
        }
        return result;
    }

    async evaluate(fn, arg) {
        return (await this.#run(fn, arg)).value;
    }

    // Polled in the page, and again in the next document when the page goes away meanwhile.
    async waitForFunction(fn, arg, { timeout = Timeout, polling = 'raf' } = {}) {
        const deadline = Date.now() + timeout;
        for (;;) {
            try {
                const result = await this.#run(fn, arg, deadline, polling);
                if (result.timeout) {
                    throw new Error(`waitForFunction: ${timeout} ms passed`);
                }
                return;
            } catch (error) {
                if (!(error instanceof WebDriverError && error.unloaded) || Date.now() > deadline) {
                    throw error;
                }
            }
        }
    }

    // Returns once the new document has loaded (the session's page load
    // strategy is none, so that other commands can run during a load).
    async goto(url) {
        await this.evaluate(() => { window.__kitLeaving = true; });
        await this.#session('POST', '/url', { url });
        const deadline = Date.now() + Timeout;
        for (;;) {
            try {
                const loaded = await this.evaluate(() => !window.__kitLeaving && document.readyState === 'complete');
                if (loaded) {
                    return;
                }
            } catch (error) {
                if (Date.now() > deadline) {
                    throw error;
                }
            }
            if (Date.now() > deadline) {
                throw new Error(`goto ${url}: not loaded in ${Timeout} ms`);
            }
            await new Promise((resolve) => { setTimeout(resolve, 20); });
        }
    }

    async click(selector) {
        const element = await this.#session('POST', '/element', { using: 'css selector', value: selector });
        await this.#session('POST', `/element/${Object.values(element)[0]}/click`, {});
    }

    addInitScript() {
        throw new Error('WebKitGTK\'s WebDriver runs no script before a page\'s own');
    }

    focus(selector) {
        return this.evaluate((which) => document.querySelector(which).focus(), selector);
    }

    // The window is the viewport and the browser's own frame around it.
    async setViewportSize({ width, height }) {
        if (this.#chrome === null) {
            const window = await this.#session('GET', '/window/rect');
            const inner = await this.evaluate(() => [innerWidth, innerHeight]);
            this.#chrome = { width: window.width - inner[0], height: window.height - inner[1] };
        }
        await this.#session('POST', '/window/rect',
            { width: width + this.#chrome.width, height: height + this.#chrome.height });
        await this.waitForFunction((size) => innerWidth === size.width && innerHeight === size.height,
            { width, height }, { timeout: 5000, polling: 20 });
    }

    on(event, listener) {
        if (!this.#listeners[event]) {
            throw new Error(`WebKitGTK's WebDriver gives no '${event}' events`);
        }
        this.#listeners[event].push(listener);
    }

    close() {
        return this.#context.close();
    }
}

class Context {
    #driver;
    #session;
    #options;
    #closed;
    #page = null;

    constructor(driver, session, options, closed) {
        this.#driver = driver;
        this.#session = session;
        this.#options = options;
        this.#closed = closed;
    }

    async newPage() {
        if (this.#page) {
            throw new Error('one page to a WebKitGTK context');
        }
        if (this.#options.offline) {
            throw new Error('WebKitGTK\'s WebDriver cannot take the network away');
        }
        this.#page = new Page(this, this.#session);
        await this.#page.setViewportSize(this.#options.viewport ?? DefaultViewport);
        return this.#page;
    }

    async cookies() {
        return this.#session('GET', '/cookie');
    }

    // Once: by the test, or by the browser's close after a test that failed first.
    async close() {
        if (this.#driver.exitCode !== null || this.#driver.signalCode !== null) {
            return;
        }
        this.#closed(this);
        try {
            await this.#session('DELETE', '');
        } finally {
            await stop(this.#driver);
        }
    }
}

class Browser {
    #display;
    #environment;
    #home;
    #contexts = new Set();
    #version = '';

    constructor(display, environment, home) {
        this.#display = display;
        this.#environment = environment;
        this.#home = home;
    }

    version() {
        return this.#version;
    }

    async newContext(options = {}) {
        const port = await freePort();
        const driver = start(findProgram(['WebKitWebDriver']), [`--port=${port}`],
            { env: this.#environment });
        const base = `http://127.0.0.1:${port}`;
        let session;
        try {
            await ready(base, driver);
            const { sessionId, capabilities } = await command(base, 'POST', '/session', {
                capabilities: {
                    alwaysMatch: {
                        pageLoadStrategy: 'none',
                        timeouts: { script: Timeout + 10_000, pageLoad: Timeout },
                        'webkitgtk:browserOptions': { binary: MiniBrowser, args: ['--automation'] },
                    },
                },
            });
            this.#version = `${capabilities.browserName}/${capabilities.browserVersion}`;
            session = (method, path, body) => command(base, method, `/session/${sessionId}${path}`, body);
        } catch (error) {
            await stop(driver);
            throw error;
        }
        const context = new Context(driver, session, options, (closed) => this.#contexts.delete(closed));
        this.#contexts.add(context);
        return context;
    }

    async newPage(options = {}) {
        return (await this.newContext(options)).newPage();
    }

    async close() {
        try {
            await Promise.allSettled([...this.#contexts].map((context) => context.close()));
        } finally {
            await stop(this.#display);
            removeFolder(this.#home);
        }
    }
}

// Waits until the driver answers.
async function ready(base, driver) {
    const deadline = Date.now() + Timeout;
    for (;;) {
        try {
            await command(base, 'GET', '/status');
            return;
        } catch (error) {
            if (driver.exitCode !== null || Date.now() > deadline) {
                throw new Error(`WebKitWebDriver did not start: ${error.message}\n${driver.output}`);
            }
        }
        await new Promise((resolve) => { setTimeout(resolve, 50); });
    }
}

export async function launchWebKit() {
    // A home of its own: caches, the data of the pages, and no bus of the session's.
    const home = temporaryFolder('kalmentro-webkit-');
    const { child: display, display: name } = await startDisplay('2560x1600x24');
    const environment = {
        PATH: process.env.PATH,
        HOME: home,
        XDG_CACHE_HOME: join(home, 'cache'),
        XDG_CONFIG_HOME: join(home, 'config'),
        XDG_DATA_HOME: join(home, 'data'),
        XDG_RUNTIME_DIR: home,
        DISPLAY: name,
        GDK_BACKEND: 'x11',
        NO_AT_BRIDGE: '1',
        GTK_A11Y: 'none',
    };
    return new Browser(display, environment, home);
}
