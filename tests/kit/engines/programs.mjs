// Programs a browser run starts beside the browser (a display, a driver, a
// screen reader's desktop): each in a process group of its own, kept for
// the end of the test process (leftovers.mjs), its last output kept for the
// message when it fails.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { endGroup, keepGroup } from './leftovers.mjs';

const Timeout = 60_000;

export function start(program, args, options = {}) {
    const child = spawn(program, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...options });
    keepGroup(child);
    child.output = '';
    for (const stream of [child.stdout, child.stderr]) {
        stream?.setEncoding('utf8');
        stream?.on('data', (text) => { child.output = (child.output + text).slice(-4000); });
    }
    return child;
}

// SIGTERM first, for a program that tidies up after itself; SIGKILL to
// what is left of its group after 5 s.
export async function stop(child) {
    if (child.exitCode === null && child.signalCode === null) {
        endGroup(child.pid, 'SIGTERM');
        const ended = once(child, 'exit');
        const late = new Promise((resolve) => { setTimeout(resolve, 5000).unref(); });
        await Promise.race([ended, late]);
    }
    endGroup(child.pid);
}

// Xvfb picks a free display itself and writes its number to a descriptor.
export async function startDisplay(size, options = {}) {
    const child = start('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', size],
        { ...options, stdio: ['ignore', 'pipe', 'pipe', 'pipe'] });
    let number = '';
    child.stdio[3].setEncoding('utf8');
    await new Promise((resolve, reject) => {
        child.stdio[3].on('data', (text) => {
            number += text;
            if (number.includes('\n')) {
                resolve();
            }
        });
        child.once('exit', () => reject(new Error(`Xvfb did not start: ${child.output}`)));
        setTimeout(() => reject(new Error('Xvfb gave no display in time')), Timeout).unref();
    });
    return { child, display: `:${number.trim()}` };
}
