// The first of these programs on PATH.
import { execFileSync } from 'node:child_process';

export function findProgram(names) {
    const found = names.map((name) => `command -v ${name}`).join(' || ');
    return execFileSync('sh', ['-c', found], { encoding: 'utf8' }).trim();
}
