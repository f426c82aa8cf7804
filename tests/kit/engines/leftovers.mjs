// What a browser run puts on this machine beyond its own process: temporary
// folders, and the process groups of the programs it starts (a browser,
// its driver, a display). All of it goes on every way out of the test
// process: a normal end, a failure, a timeout's signal.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const folders = new Set();
const groups = new Set();

export function temporaryFolder(prefix) {
    const folder = mkdtempSync(join(tmpdir(), prefix));
    folders.add(folder);
    return folder;
}

export function removeFolder(folder) {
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

process.on('exit', () => {
    for (const pid of groups) {
        endGroup(pid);
    }
    for (const folder of folders) {
        removeFolder(folder);
    }
});
for (const [signal, number] of [['SIGHUP', 1], ['SIGINT', 2], ['SIGTERM', 15]]) {
    process.on(signal, () => process.exit(128 + number));
}
