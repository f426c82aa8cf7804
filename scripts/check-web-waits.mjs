// Checks that Asyncify instrumented exactly the functions of the program's
// wasm that can wait: those from which a call can reach an import that
// waits (one its glue hands to Asyncify.handleSleep or handleAsync). A wait
// that the list in src/console/web/waits.txt misses would end a person's run
// with a trap; one listed that cannot wait costs bytes. With --list, prints
// the list as it should be.
// Usage: node check-web-waits.mjs [--list] GLUE.js PROGRAM.wasm PROGRAM.js.symbols
import { readFileSync } from 'node:fs';
import binaryen from 'binaryen';

const listing = process.argv[2] === '--list';
const [gluePath, wasmPath, symbolsPath] = process.argv.slice(listing ? 3 : 2);

// The operands of each kind of expression of WebAssembly's first version,
// the kinds emcc builds here. A kind not in the table stops the check
// rather than hide the calls beneath it.
const Operands = new Map([
    [binaryen.BlockId, ['children']],
    [binaryen.IfId, ['condition', 'ifTrue', 'ifFalse']],
    [binaryen.LoopId, ['body']],
    [binaryen.BreakId, ['condition', 'value']],
    [binaryen.SwitchId, ['condition', 'value']],
    [binaryen.CallId, ['operands']],
    [binaryen.CallIndirectId, ['target', 'operands']],
    [binaryen.LocalGetId, []],
    [binaryen.LocalSetId, ['value']],
    [binaryen.GlobalGetId, []],
    [binaryen.GlobalSetId, ['value']],
    [binaryen.LoadId, ['ptr']],
    [binaryen.StoreId, ['ptr', 'value']],
    [binaryen.ConstId, []],
    [binaryen.UnaryId, ['value']],
    [binaryen.BinaryId, ['left', 'right']],
    [binaryen.SelectId, ['ifTrue', 'ifFalse', 'condition']],
    [binaryen.DropId, ['value']],
    [binaryen.ReturnId, ['value']],
    [binaryen.MemorySizeId, []],
    [binaryen.MemoryGrowId, ['delta']],
    [binaryen.NopId, []],
    [binaryen.UnreachableId, []],
]);
const TypeNames = new Map([[binaryen.i32, 'i32'], [binaryen.i64, 'i64'], [binaryen.f32, 'f32'], [binaryen.f64, 'f64']]);

// The module as binaryen reads it: the functions (by index, imports first)
// with their signatures, calls and the globals they touch; and the table.
function readModule(path) {
    const module = binaryen.readBinary(readFileSync(path));
    const typeName = (type) => {
        if (!TypeNames.has(type)) {
            throw new Error(`${path}: a value of binaryen's type ${type}, none of i32, i64, f32 and f64`);
        }
        return TypeNames.get(type);
    };
    const signature = (params, results) =>
        `${binaryen.expandType(params).map(typeName).join(',')}>${binaryen.expandType(results).map(typeName).join(',')}`;
    // A table index, or the value a global is set to.
    const constantOf = (expression) => {
        const { id, type, value } = binaryen.getExpressionInfo(expression);
        return id === binaryen.ConstId && type === binaryen.i32 && value >= 0 ? value : null;
    };
    const visit = (found, expression, info) => {
        if (info.id === binaryen.CallId) {
            found.calls.push({ callee: info.target, first: info.operands.length > 0 ? constantOf(info.operands[0]) : null });
        } else if (info.id === binaryen.CallIndirectId) {
            found.indirect.push(signature(binaryen.CallIndirect.getParams(expression),
                binaryen.CallIndirect.getResults(expression)));
        } else if (info.id === binaryen.GlobalGetId) {
            found.read.add(info.name);
        } else if (info.id === binaryen.GlobalSetId) {
            found.set.push({ global: info.name, value: constantOf(info.value) });
        }
    };
    const functions = [];
    const byName = new Map();
    for (let index = 0; index < module.getNumFunctions(); index += 1) {
        const { name, params, results, body } = binaryen.getFunctionInfo(module.getFunctionByIndex(index));
        const found = { signature: signature(params, results), calls: [], indirect: [], read: new Set(), set: [] };
        byName.set(name, functions.length);
        functions.push(found);
        const toVisit = body ? [body] : [];
        while (toVisit.length > 0) {
            const expression = toVisit.pop();
            const info = binaryen.getExpressionInfo(expression);
            if (!Operands.has(info.id)) {
                throw new Error(`${path}: an expression of a kind this check does not read (binaryen's id ${info.id})`);
            }
            visit(found, expression, info);
            // In the order they are written, as the first set of a global is
            // looked for; 0 is an operand left out.
            toVisit.push(...Operands.get(info.id).flatMap((operand) => info[operand]).filter(Boolean).reverse());
        }
    }
    if (module.getNumElementSegments() !== 1) {
        throw new Error(`${path}: ${module.getNumElementSegments()} table segments, not one`);
    }
    const { offset, data } = binaryen.getElementSegmentInfo(module.getElementSegmentByIndex(0));
    const start = constantOf(offset);
    if (start === null) {
        throw new Error(`${path}: the table's segment at no constant offset`);
    }
    const table = [...Array(start).fill(null), ...data];
    const indexOf = (name) => {
        if (!byName.has(name)) {
            throw new Error(`${path}: no function ${name}`);
        }
        return byName.get(name);
    };
    for (const found of functions) {
        found.calls = found.calls.map(({ callee, first }) => ({ callee: indexOf(callee), first }));
    }
    module.dispose();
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
