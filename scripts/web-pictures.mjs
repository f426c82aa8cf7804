// Takes the README's pictures of the page in headless chromium: the title
// screen and a question of the second section in the grid, and on a phone,
// in the text view, the same question (its paragraph flowing at the
// phone's width) and a result.
// Usage: node scripts/web-pictures.mjs PAGE-FOLDER OUTPUT-FOLDER
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, pressAll, settled } from '../tests/kit/browser.mjs';
import { sendEdit } from '../tests/kit/page_views.mjs';

const [pageFolder, output] = process.argv.slice(2);
if (!pageFolder || !output) {
    console.error('usage: node scripts/web-pictures.mjs PAGE-FOLDER OUTPUT-FOLDER');
    process.exit(2);
}
mkdirSync(output, { recursive: true });
const pictures = [
    { name: 'title.png', keys: [] },
    { name: 'question.png', keys: [' ', ' ', 'd', 'Enter'] },
];
const browser = await launch();
try {
    const page = await browser.newPage({ viewport: { width: 800, height: 500 } });
    await page.goto(pathToFileURL(resolve(pageFolder, 'index.html')).href);
    await settled(page);
    if (await page.evaluate(() => document.body.classList.contains('text-view'))) {
        await page.click('#switch-view'); // the grid, though its characters come out smaller than the text's here
    }
    for (const picture of pictures) {
        await pressAll(page, picture.keys);
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        await page.locator('.xterm-screen').screenshot({ path: join(output, picture.name) });
        console.log(`web-pictures: ${join(output, picture.name)}`);
    }
    const phone = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    await phone.goto(pathToFileURL(resolve(pageFolder, 'index.html')).href);
    await settled(phone);
    // Typed as on the phone's own keyboard: its text and its Enter as edits.
    const typeOnPhone = async (keys) => {
        for (const key of keys) {
            if (key === 'Enter') {
                await sendEdit(phone, 'insertLineBreak');
            } else {
                await phone.keyboard.insertText(key);
                await settled(phone);
            }
        }
    };
    const answers = 'DDDDDDDDDDDDDDDDDDDDDDDDDBBBBBBBBBB'; // a result of the fourth band
    const phonePictures = [
        { name: 'phone.png', keys: pictures[1].keys },
        { name: 'phone-result.png', keys: [...answers.slice(1)].flatMap((letter) => [letter.toLowerCase(), 'Enter']).concat(' ') },
    ];
    for (const picture of phonePictures) {
        await typeOnPhone(picture.keys);
        await phone.screenshot({ path: join(output, picture.name) });
        console.log(`web-pictures: ${join(output, picture.name)}`);
    }
} finally {
    await browser.close();
}
