// Debian's chromium driven by playwright-core: headless, and with none of
// the browser's own traffic, so that every request seen is the page's.
import { chromium } from 'playwright-core';
import { findProgram } from './find_program.mjs';

export function launchChromium() {
    return chromium.launch({
        executablePath: process.env.KALMENTRO_CHROMIUM || findProgram(['chromium', 'chromium-browser']),
        chromiumSandbox: process.getuid?.() !== 0, // chromium will not start sandboxed as root
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
}
