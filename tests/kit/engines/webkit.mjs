// WebKitGTK (the engine of Safari) through Debian's webkit2gtk-driver: its
// WebKitWebDriver starts a MiniBrowser for each session, on a display of
// our own (Xvfb: WebKitGTK has no headless mode), and selenium-webdriver
// speaks the protocol to it, behind the part of Playwright's API the tests
// use. A context is a driver with one session: a browser process of its
// own (a driver holds one session at a time).
import { join } from 'node:path';
import { Button, By, Origin, WebDriver, error } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { CancellationError, waitForServer } from 'selenium-webdriver/http/util.js';
import { findFreePort } from 'selenium-webdriver/net/portprober.js';
import { keyActions, webDriverKey } from './keys.mjs';
import { removeFolder, temporaryFolder } from './leftovers.mjs';
import { start, startDisplay, stop } from './programs.mjs';
import { findProgram } from './find_program.mjs';

const MiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const Timeout = 60_000;
const DefaultViewport = { width: 1280, height: 720 };
const MouseButtons = { left: Button.LEFT, middle: Button.MIDDLE, right: Button.RIGHT };

// The document went away while a script ran in it.
const unloaded = (thrown) => thrown instanceof error.NoSuchFrameError || thrown instanceof error.NoSuchWindowError;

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
    #driver;
    #listeners = { pageerror: [] };
    #chrome = null;

    constructor(context, driver) {
        this.#context = context;
        this.#driver = driver;
        this.keyboard = {
            press: (name) => this.#keys(keyActions(name)),
            down: (name) => this.#keys([{ type: 'keyDown', value: webDriverKey(name) }]),
            up: (name) => this.#keys([{ type: 'keyUp', value: webDriverKey(name) }]),
            // Committed text, as an input event with no key, as a phone keyboard sends it.
            insertText: (text) => this.evaluate((value) => document.execCommand('insertText', false, value), text),
        };
        const pointer = (build) => build(driver.actions()).perform();
        const to = (x, y, duration = 0) => ({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT, duration });
        const press = (sequence, button = 'left') => sequence.press(MouseButtons[button]).release(MouseButtons[button]);
        this.mouse = {
            click: (x, y, { button = 'left' } = {}) => pointer((sequence) => press(sequence.move(to(x, y)), button)),
            dblclick: (x, y) => pointer((sequence) => press(press(sequence.move(to(x, y))))),
            move: (x, y, { steps = 1 } = {}) => pointer((sequence) => sequence.move(to(x, y, 10 * (steps - 1)))),
            down: () => pointer((sequence) => sequence.press(MouseButtons.left)),
            up: () => pointer((sequence) => sequence.release(MouseButtons.left)),
        };
    }

    context() {
        return this.#context;
    }

    // Key actions as keys.mjs writes them: each type is the builder's method of that name.
    #keys(actions) {
        const sequence = this.#driver.actions();
        for (const { type, value } of actions) {
            sequence[type](value);
        }
        return sequence.perform();
    }

    async #run(fn, arg, deadline = null, polling = 'raf') {
        const result = await this.#driver.executeAsyncScript(inPage(fn.toString()), arg ?? null, deadline, polling);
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
            } catch (thrown) {
                if (!unloaded(thrown) || Date.now() > deadline) {
                    throw thrown;
                }
            }
        }
    }

    // Returns once the new document has loaded (the session's page load
    // strategy is none, so that other commands can run during a load).
    async goto(url) {
        await this.evaluate(() => { window.__kitLeaving = true; });
        await this.#driver.get(url);
        const deadline = Date.now() + Timeout;
        for (;;) {
            try {
                const loaded = await this.evaluate(() => !window.__kitLeaving && document.readyState === 'complete');
                if (loaded) {
                    return;
                }
            } catch (thrown) {
                if (Date.now() > deadline) {
                    throw thrown;
                }
            }
            if (Date.now() > deadline) {
                throw new Error(`goto ${url}: not loaded in ${Timeout} ms`);
            }
            await new Promise((resolve) => { setTimeout(resolve, 20); });
        }
    }

    async click(selector) {
        await this.#driver.findElement(By.css(selector)).click();
    }

    addInitScript() {
        throw new Error('WebKitGTK\'s WebDriver runs no script before a page\'s own');
    }

    focus(selector) {
        return this.evaluate((which) => document.querySelector(which).focus(), selector);
    }

    // The window is the viewport and the browser's own frame around it.
    async setViewportSize({ width, height }) {
        const window = this.#driver.manage().window();
        if (this.#chrome === null) {
            const outer = await window.getRect();
            const inner = await this.evaluate(() => [innerWidth, innerHeight]);
            this.#chrome = { width: outer.width - inner[0], height: outer.height - inner[1] };
        }
        await window.setRect({ width: width + this.#chrome.width, height: height + this.#chrome.height });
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
    #child;
    #driver;
    #options;
    #closed;
    #page = null;

    constructor(child, driver, options, closed) {
        this.#child = child;
        this.#driver = driver;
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
        this.#page = new Page(this, this.#driver);
        await this.#page.setViewportSize(this.#options.viewport ?? DefaultViewport);
        return this.#page;
    }

    cookies() {
        return this.#driver.manage().getCookies();
    }

    // Once: by the test, or by the browser's close after a test that failed first.
    async close() {
        if (this.#child.exitCode !== null || this.#child.signalCode !== null) {
            return;
        }
        this.#closed(this);
        try {
            await this.#driver.quit();
        } finally {
            await stop(this.#child);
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

    // The driver is started here rather than by selenium-webdriver, so that
    // it and the browser it starts are a process group the kit ends on
    // every way out (programs.mjs).
    async newContext(options = {}) {
        const port = await findFreePort('127.0.0.1');
        const child = start(findProgram(['WebKitWebDriver']), [`--port=${port}`], { env: this.#environment });
        const address = `http://127.0.0.1:${port}`;
        let driver;
        try {
            const ended = new Promise((resolve) => { child.once('exit', resolve); });
            await waitForServer(address, Timeout, ended).catch((thrown) => {
                const why = thrown instanceof CancellationError ? 'it ended' : thrown.message;
                throw new Error(`WebKitWebDriver did not start: ${why}\n${child.output}`);
            });
            driver = WebDriver.createSession(new Executor(new HttpClient(address)), {
                pageLoadStrategy: 'none',
                timeouts: { script: Timeout + 10_000, pageLoad: Timeout },
                'webkitgtk:browserOptions': { binary: MiniBrowser, args: ['--automation'] },
            });
            const capabilities = await driver.getCapabilities();
            this.#version = `${capabilities.getBrowserName()}/${capabilities.getBrowserVersion()}`;
        } catch (thrown) {
            await stop(child);
            throw thrown;
        }
        const context = new Context(child, driver, options, (closed) => this.#contexts.delete(closed));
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
