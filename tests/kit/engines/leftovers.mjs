// What a browser run puts on this machine beyond its own process: temporary
// folders, the process groups of the programs it starts (a browser, its
// driver, a display), and the processes that left their group but carry a
// mark in their environment (what a bus starts for a desktop of our own).
// All of it goes on every way out of the test process: a normal end, a
// failure, a timeout's signal.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const folders = new Set();
const groups = new Set();
const marks = new Set();

export function temporaryFolder(prefix) {
    const folder = mkdtempSync(join(tmpdir(), prefix));
    folders.add(folder);
    return folder;
}

// A file system mounted within the folder (a desktop's document portal,
// FUSE) is let go first: once its server has gone, nothing under it can be
// removed.
export function removeFolder(folder) {
    const mounts = readFileSync('/proc/self/mountinfo', 'utf8').split('\n')
        .map((line) => line.split(' ')[4]).filter((point) => point?.startsWith(`${folder}/`));
    for (const point of mounts) {
        execFileSync('fusermount3', ['-u', '-z', point]);
    }
    rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
    folders.delete(folder);
}

// A child started with `detached: true` leads a group of its own, which
// holds the processes it starts in turn.
export function keepGroup(child) {
    groups.add(child.pid);
}

export function endGroup(pid, signal = 'SIGKILL') {
    try {
        process.kill(-pid, signal);
    } catch {
        // Gone already.
    }
    if (signal === 'SIGKILL') {
        groups.delete(pid);
    }
}

// `mark` is one NAME=value of the environment, as the programs were given it.
export function keepMarked(mark) {
    marks.add(mark);
}

export function endMarked(mark) {
    for (const entry of readdirSync('/proc')) {
        let environment;
        try {
            environment = readFileSync(`/proc/${entry}/environ`, 'latin1');
        } catch {
            continue; // not a process, gone, or not ours to read
        }
        if (environment.split('\0').includes(mark)) {
            try {
                process.kill(Number(entry), 'SIGKILL');
            } catch {
                // Gone already.
            }
        }
    }
    marks.delete(mark);
}

process.on('exit', () => {
    for (const pid of groups) {
        endGroup(pid);
    }
    for (const mark of marks) {
        endMarked(mark);
    }
    for (const folder of folders) {
        removeFolder(folder);
    }
});
for (const [signal, number] of [['SIGHUP', 1], ['SIGINT', 2], ['SIGTERM', 15]]) {
    process.on(signal, () => process.exit(128 + number));
}
