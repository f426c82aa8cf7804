// Firefox ESR (Debian's firefox-esr) driven by puppeteer-core over
// WebDriver BiDi, behind the part of Playwright's API the tests use.
import puppeteer from 'puppeteer-core';
import { chord, webDriverKey } from './keys.mjs';
import { removeFolder, temporaryFolder } from './leftovers.mjs';
import { findProgram } from './find_program.mjs';

// On top of puppeteer's own (no updates, no telemetry, no safe browsing):
// Firefox still fetches its remote settings, so every name resolves to this
// machine without a lookup, and no connection leaves it; and file:// pages
// are as strict about origins as in a person's Firefox.
const Preferences = {
    'network.dns.forceResolve': '127.0.0.1',
    'security.fileuri.strict_origin_policy': true,
};

const Timeout = 60_000;

class Keyboard {
    #page;

    constructor(page) {
        this.#page = page;
    }

    async press(name) {
        const { held, key } = chord(name);
        for (const modifier of held) {
            await this.#page.keyboard.down(webDriverKey(modifier));
        }
        await this.#page.keyboard.press(webDriverKey(key));
        for (const modifier of held.reverse()) {
            await this.#page.keyboard.up(webDriverKey(modifier));
        }
    }

    down(name) {
        return this.#page.keyboard.down(webDriverKey(name));
    }

    up(name) {
        return this.#page.keyboard.up(webDriverKey(name));
    }

    // Committed text, as an input event with no key, as a phone keyboard sends it.
    insertText(text) {
        return this.#page.evaluate((value) => document.execCommand('insertText', false, value), text);
    }
}

class Page {
    #context;
    #page;

    constructor(context, page) {
        this.#context = context;
        this.#page = page;
        this.keyboard = new Keyboard(page);
        this.mouse = {
            click: (x, y, { button = 'left' } = {}) => page.mouse.click(x, y, { button }),
            dblclick: (x, y) => page.mouse.click(x, y, { count: 2 }),
            move: (x, y, { steps = 1 } = {}) => page.mouse.move(x, y, { steps }),
            down: () => page.mouse.down(),
            up: () => page.mouse.up(),
        };
    }

    context() {
        return this.#context;
    }

    goto(url) {
        return this.#page.goto(url, { timeout: Timeout });
    }

    async addInitScript(fn, arg) {
        await this.#page.evaluateOnNewDocument(fn, arg);
    }

    evaluate(fn, arg) {
        return this.#page.evaluate(fn, arg);
    }

    async waitForFunction(fn, arg, { timeout = Timeout, polling = 'raf' } = {}) {
        await this.#page.waitForFunction(fn, { timeout, polling }, arg);
    }

    click(selector) {
        return this.#page.click(selector);
    }

    focus(selector) {
        return this.#page.focus(selector);
    }

    setViewportSize({ width, height }) {
        return this.#page.setViewport({ width, height });
    }

    on(event, listener) {
        this.#page.on(event, listener);
    }

    close() {
        return this.#page.close();
    }
}

class Context {
    #context;
    #options;

    constructor(context, options) {
        this.#context = context;
        this.#options = options;
    }

    async newPage() {
        const page = await this.#context.newPage();
        const { viewport = { width: 1280, height: 720 }, offline = false } = this.#options;
        await page.setViewport(viewport);
        if (offline) {
            await page.setOfflineMode(true);
        }
        return new Page(this, page);
    }

    cookies() {
        return this.#context.cookies();
    }

    close() {
        return this.#context.close();
    }
}

class Browser {
    #browser;
    #profile;

    constructor(browser, profile) {
        this.#browser = browser;
        this.#profile = profile;
    }

    version() {
        return this.#browser.version();
    }

    async newContext(options = {}) {
        return new Context(await this.#browser.createBrowserContext(), options);
    }

    async newPage(options = {}) {
        return (await this.newContext(options)).newPage();
    }

    async close() {
        try {
            await this.#browser.close();
        } finally {
            removeFolder(this.#profile);
        }
    }
}

export async function launchFirefox() {
    const profile = temporaryFolder('kalmentro-firefox-');
    const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: findProgram(['firefox-esr', 'firefox']),
        headless: true,
        userDataDir: profile,
        extraPrefsFirefox: Preferences,
        timeout: Timeout,
        protocolTimeout: Timeout,
    });
    return new Browser(browser, profile);
}
