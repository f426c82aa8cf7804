// Checks that Asyncify instrumented exactly the functions of the program's
// wasm that can wait: those from which a call can reach an import that
// waits (one its glue hands to Asyncify.handleSleep or handleAsync). A wait
// that the list in src/console/web/waits.txt misses would end a person's run
// with a trap; one listed that cannot wait costs bytes. With --list, prints
// the list as it should be.
// Usage: node check-web-waits.mjs [--list] GLUE.js PROGRAM.wasm PROGRAM.js.symbols
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const listing = process.argv[2] === '--list';
const [gluePath, wasmPath, symbolsPath] = process.argv.slice(listing ? 3 : 2);

// The module as binaryen's wasm-dis writes it, one expression a line and
// each operand on the lines after its call: the functions (by index,
// imports first) with their signatures, calls and the globals they touch;
// and the table.
function readModule(path) {
    const text = execFileSync('wasm-dis', [path], { maxBuffer: 1 << 28 }).toString();
    const signature = (header) => {
        const params = [...header.matchAll(/\(param (?:\$\S+ )?([^)]*)\)/g)].flatMap((match) => match[1].split(' '));
        const results = [...header.matchAll(/\(result ([^)]*)\)/g)].flatMap((match) => match[1].split(' '));
        return `${params.join(',')}>${results.join(',')}`;
    };
    const constantOn = (line) => {
        const match = line?.match(/^\s*\(i32\.const (\d+)\)$/);
        return match ? Number(match[1]) : null;
    };
    const types = new Map();
    const functions = [];
    const byName = new Map();
    let table = [];
    let current = null;
    const lines = text.split('\n');
    lines.forEach((line, index) => {
        let match;
        const added = (name, header) => {
            const found = { signature: signature(header), calls: [], indirect: [], read: new Set(), set: [] };
            byName.set(name, functions.length);
            functions.push(found);
            return found;
        };
        if ((match = line.match(/^ \(type (\S+) \(func(.*)\)\)$/))) {
            types.set(match[1], signature(match[2]));
        } else if ((match = line.match(/^ \(import "[^"]*" "[^"]*" \(func (\S+)(.*)\)\)$/))) {
            added(match[1], match[2]);
        } else if ((match = line.match(/^ \(func (\S+)(.*)$/))) {
            current = added(match[1], match[2]);
        } else if ((match = line.match(/^ \(elem \(i32\.const (\d+)\) (.*)\)$/))) {
            table = [...Array(Number(match[1])).fill(null), ...match[2].split(' ')];
        } else if (current && (match = line.match(/^\s*\(call (\S+?)\)?$/))) {
            current.calls.push({ callee: match[1], first: line.endsWith(')') ? null : constantOn(lines[index + 1]) });
        } else if (current && (match = line.match(/^\s*\(call_indirect \(type (\S+)\)$/))) {
            current.indirect.push(match[1]);
        } else if (current && (match = line.match(/^\s*\(global\.get (\S+)\)$/))) {
            current.read.add(match[1]);
        } else if (current && (match = line.match(/^\s*\(global\.set (\S+)$/))) {
            current.set.push({ global: match[1], value: constantOn(lines[index + 1]) });
        }
    });
    const indexOf = (name) => {
        if (!byName.has(name)) {
            throw new Error(`${path}: no function ${name}`);
        }
        return byName.get(name);
    };
    for (const found of functions) {
        found.calls = found.calls.map(({ callee, first }) => ({ callee: indexOf(callee), first }));
        found.indirect = found.indirect.map((type) => types.get(type));
    }
    return { functions, table: table.map((name) => (name === null ? null : indexOf(name))) };
}

const { functions, table } = readModule(wasmPath);
// The map's names are those of the wasm's name section, escaped: \28 is "(".
const names = new Map(readFileSync(symbolsPath, 'utf8').split('\n').filter(Boolean).map((line) => {
    const colon = line.indexOf(':');
    const name = line.slice(colon + 1).replace(/\\([0-9a-f]{2})/g, (escape, hex) => String.fromCharCode(parseInt(hex, 16)));
    return [Number(line.slice(0, colon)), name];
}));
const nameOf = (index) => names.get(index) ?? `function ${index}`;

const glue = readFileSync(gluePath, 'utf8');
const waitingGlue = new Set([...glue.matchAll(/function (\w+)\([\w,]*\)\{return Asyncify\.handle(?:Sleep|Async)\(/g)]
    .map((match) => match[1]));
const waits = functions.map((found, index) => index)
    .filter((index) => ['', '_', '__asyncjs__'].some((prefix) => waitingGlue.has(prefix + nameOf(index))));
if (waits.length === 0) {
    throw new Error(`${gluePath}: no import that waits`);
}

// Who calls whom. An invoke_* import (a call that exceptions may leave)
// calls the function of the table its first operand names where that is a
// constant, else any of its type; a call_indirect, any of its type.
const tableByType = new Map();
for (const target of table.filter((entry) => entry !== null)) {
    const { signature } = functions[target];
    tableByType.set(signature, [...(tableByType.get(signature) ?? []), target]);
}
const callers = new Map();
const addCall = (from, to) => callers.set(to, [...(callers.get(to) ?? []), from]);
functions.forEach(({ calls, indirect }, from) => {
    for (const { callee, first } of calls) {
        addCall(from, callee);
        if (nameOf(callee).startsWith('invoke_')) {
            const type = functions[callee].signature.replace(/^i32,?/, '');
            for (const target of first !== null ? [table[first]] : tableByType.get(type) ?? []) {
                addCall(from, target);
            }
        }
    }
    for (const type of indirect) {
        for (const target of tableByType.get(type) ?? []) {
            addCall(from, target);
        }
    }
});
const canWait = new Set();
const toVisit = [...waits];
while (toVisit.length > 0) {
    for (const caller of callers.get(toVisit.pop()) ?? []) {
        if (!canWait.has(caller)) {
            canWait.add(caller);
            toVisit.push(caller);
        }
    }
}
const waiting = [...canWait].map(nameOf).sort();

if (listing) {
    // emcc reads a dot in the list as a space, so a dot is written as
    // binaryen's wildcard.
    console.log(waiting.map((name) => name.replaceAll('.', '*')).join('\n'));
} else {
    // Instrumented: reads Asyncify's state, which asyncify_start_unwind sets to 1.
    const startUnwind = [...names].find(([, name]) => name === 'asyncify_start_unwind')?.[0];
    const state = functions[startUnwind]?.set.find(({ value }) => value === 1)?.global;
    if (state === undefined) {
        throw new Error(`${wasmPath}: no Asyncify state found`);
    }
    const instrumented = functions.map((found, index) => index)
        .filter((index) => functions[index].read.has(state) && !nameOf(index).startsWith('asyncify_'))
        .map(nameOf).sort();
    const missed = waiting.filter((name) => !instrumented.includes(name));
    const spare = instrumented.filter((name) => !waiting.includes(name));
    if (missed.length > 0 || spare.length > 0) {
        console.error([
            'check-web-waits: the functions Asyncify instruments (src/console/web/waits.txt) are not those that can wait:',
            ...missed.map((name) => `  can wait, not instrumented: ${name}`),
            ...spare.map((name) => `  instrumented, cannot wait: ${name}`),
            `The list as it should be: node scripts/check-web-waits.mjs --list ${gluePath} ${wasmPath} ${symbolsPath}`,
        ].join('\n'));
        process.exit(1);
    }
}
