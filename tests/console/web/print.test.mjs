// Paper: the printed page holds the screen as text, every row and all 80
// columns, dark on white, and nothing else of the page. Chromium only
// (Page.printToPDF), read back with poppler's pdftotext at the print's pitch.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, modelFor, pressAll } from '../../kit/browser.mjs';
import { closePage, openPage } from '../../kit/page_views.mjs';

const pageUrl = pathToFileURL(join(process.env.KALMENTRO_WEB_DIR, 'index.html')).href;

let browser;
let folder;
before(async () => {
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kalmentro-print-'));
});
after(async () => {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
});

// From the first line with text to the last.
const withText = (lines) => lines.slice(lines.findIndex((line) => line), lines.findLastIndex((line) => line) + 1);

// The printed text laid out as on paper, at the print's pitch (10 pt
// characters 0.6 em wide), less the margin every line has.
function printedText(pdf) {
    const file = join(folder, 'page.pdf');
    writeFileSync(file, pdf);
    const lines = execFileSync('pdftotext', ['-fixed', '6', file, '-'], { encoding: 'utf8' })
        .split('\n').map((line) => line.replace(/\f/g, '').trimEnd());
    const margin = Math.min(...lines.filter((line) => line).map((line) => line.length - line.trimStart().length));
    return withText(lines.map((line) => line.slice(margin)));
}

const Prints = [
    { name: 'A4 from a desktop window', format: 'A4', viewport: { width: 1280, height: 800 } },
    { name: 'Letter from a desktop window', format: 'Letter', viewport: { width: 1280, height: 800 } },
    { name: 'A4 from a phone', format: 'A4', viewport: { width: 390, height: 844 } },
];

describe('print (Chromium only)', () => {
    for (const { name, format, viewport } of Prints) {
        test(`${name}: every row of the screen, all 80 columns, as on the screen`, async () => {
            // Section 1 with an answer long enough to fill row 24 to column 80 and go on.
            const keys = [' ', ' ', ...Array(100).fill('x')];
            const page = await openPage(browser, pageUrl, { viewport });
            await pressAll(page, keys);
            const model = modelFor(keys).ended;
            const printed = printedText(await page.pdf({ format }));
            const rows = model.rows.map((row) => row.trimEnd());
            assert.deepEqual(printed, withText(rows), printed.join('\n'));
            assert.ok(rows.some((row) => row.length === 80), 'a row full to column 80');
            assert.equal(execFileSync('pdfinfo', [join(folder, 'page.pdf')], { encoding: 'utf8' })
                .match(/Pages:\s+(\d+)/)[1], '1');
            assert.deepEqual(await closePage(page), []);
        });
    }

    test('dark on white, and nothing else of the page', async () => {
        const page = await openPage(browser, pageUrl);
        await pressAll(page, [' ', ' ']);
        await page.emulateMedia({ media: 'print' });
        const look = await page.evaluate(() => ({
            background: getComputedStyle(document.body).backgroundColor,
            colors: [...new Set([...document.querySelectorAll('#screen span')].map((span) => getComputedStyle(span).color))],
            hidden: ['terminal', 'ended', 'spoken'].map((id) => getComputedStyle(document.getElementById(id)).display),
        }));
        assert.deepEqual(look, {
            background: 'rgb(255, 255, 255)', colors: ['rgb(0, 0, 0)'], hidden: ['none', 'none', 'none'],
        });
        assert.deepEqual(await closePage(page), []);
    });
});
