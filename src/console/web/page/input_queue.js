// The keys typed, kept until the program takes them: their bytes in the
// order typed, and whether the break key was pressed.
const utf8 = new TextEncoder();
let chunks = [];
let offset = 0; // into the first chunk, what the program has taken of it
let breakPressed = false;

export const hasInput = () => breakPressed || chunks.length > 0;

export function queueText(text) {
    chunks.push(utf8.encode(text));
}

export function pressBreak() {
    breakPressed = true;
}

// Up to `room` bytes, as many as there are.
export function takeBytes(room) {
    const taken = new Uint8Array(room);
    let length = 0;
    while (length < room && chunks.length > 0) {
        const chunk = chunks[0];
        const count = Math.min(room - length, chunk.length - offset);
        taken.set(chunk.subarray(offset, offset + count), length);
        length += count;
        offset += count;
        if (offset === chunk.length) {
            chunks.shift();
            offset = 0;
        }
    }
    return taken.subarray(0, length);
}

export function takeBreak() {
    const pressed = breakPressed;
    breakPressed = false;
    return pressed;
}

export function discardInput() {
    chunks = [];
    offset = 0;
}
