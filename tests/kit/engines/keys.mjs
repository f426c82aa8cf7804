// Playwright's key names as WebDriver's key values, for the engines driven
// over WebDriver (Firefox over BiDi, WebKitGTK over the classic protocol):
// a printable key is its own character; the others are code points of
// WebDriver's private range.
const WebDriverKeys = {
    Backspace: '\uE003',
    Tab: '\uE004',
    Enter: '\uE007',
    Shift: '\uE008',
    Control: '\uE009',
    Alt: '\uE00A',
    Pause: '\uE00B',
    Escape: '\uE00C',
    Space: ' ',
    PageUp: '\uE00E',
    PageDown: '\uE00F',
    End: '\uE010',
    Home: '\uE011',
    ArrowLeft: '\uE012',
    ArrowUp: '\uE013',
    ArrowRight: '\uE014',
    ArrowDown: '\uE015',
    Insert: '\uE016',
    Delete: '\uE017',
    Meta: '\uE03D',
    Backslash: '\\',
    ...Object.fromEntries(Array.from({ length: 12 }, (_, index) => [`F${index + 1}`, String.fromCharCode(0xE031 + index)])),
};

export function webDriverKey(name) {
    if ([...name].length === 1) {
        return name;
    }
    const value = WebDriverKeys[name];
    if (value === undefined) {
        throw new Error(`no WebDriver key for ${JSON.stringify(name)}`);
    }
    return value;
}

// 'Control+Shift+Tab' as the keys held, in order, and the key pressed; '+'
// alone, or last, is the key itself.
export function chord(name) {
    if ([...name].length === 1) {
        return { held: [], key: name };
    }
    const parts = name.split('+');
    if (parts.at(-1) === '') {
        parts.splice(-2, 2, '+');
    }
    return { held: parts.slice(0, -1), key: parts.at(-1) };
}

// The WebDriver key actions of pressing a named key, modifiers included.
export function keyActions(name) {
    const { held, key } = chord(name);
    const down = [...held, key].map((part) => ({ type: 'keyDown', value: webDriverKey(part) }));
    const up = [key, ...held.reverse()].map((part) => ({ type: 'keyUp', value: webDriverKey(part) }));
    return [...down, ...up];
}
