// Where a browser's program is: the environment variable's path, or the
// first of the names on PATH.
import { execFileSync } from 'node:child_process';

export function programPath(variable, names) {
    if (process.env[variable]) {
        return process.env[variable];
    }
    const found = names.map((name) => `command -v ${name}`).join(' || ');
    return execFileSync('sh', ['-c', found], { encoding: 'utf8' }).trim();
}
