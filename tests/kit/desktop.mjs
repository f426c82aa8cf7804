// A desktop with a screen reader, as a blind person has it: a display of its
// own (Xvfb) with a window manager, a session bus and the accessibility bus,
// sound into a null sink (speech takes its real time, so what is cut off
// stays cut off), speech-dispatcher with espeak-ng logging every message it
// is sent, and Orca. A browser started on it is read by Orca; keys go in
// through the X server (xdotool), as from a keyboard. Everything runs with a
// home and a runtime folder of its own, and everything it starts goes when
// it stops, or on any way out of the test process.
import { execFileSync } from 'node:child_process';
import { chmodSync, cpSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { endMarked, keepMarked, removeFolder, temporaryFolder } from './engines/leftovers.mjs';
import { start, startDisplay, stop } from './engines/programs.mjs';

const Timeout = 30_000;

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

async function waitFor(what, ready, child) {
    const deadline = Date.now() + Timeout;
    while (!ready()) {
        if (child && (child.exitCode !== null || child.signalCode !== null)) {
            throw new Error(`${what}: the program ended\n${child.output}`);
        }
        if (Date.now() > deadline) {
            throw new Error(`${what}: not ready in ${Timeout} ms\n${child?.output ?? ''}`);
        }
        await sleep(100);
    }
}

// Sound: the null sink as the default, for this desktop's runtime folder alone.
const PulseConfiguration = `load-module module-native-protocol-unix
load-module module-null-sink sink_name=silence
set-default-sink silence
`;

// The system's speech-dispatcher settings, logging what it is sent, into pulse, with espeak-ng.
function speechSettings(folder) {
    cpSync('/etc/speech-dispatcher', folder, { recursive: true });
    const file = join(folder, 'speechd.conf');
    const settings = readFileSync(file, 'utf8').split('\n')
        .filter((line) => !/^\s*(LogLevel|AudioOutputMethod|DefaultModule)\b/.test(line));
    settings.push('LogLevel 5', 'AudioOutputMethod "pulse"', 'DefaultModule espeak-ng', '');
    writeFileSync(file, settings.join('\n'));
}

// What Orca sent to speech-dispatcher, in order: each message's words
// (its log's "Queueing message |<speak>...</speak>| with priority 2", across
// lines where the text holds line ends), without the markup Orca wraps
// around them (a mark before each word, for its progress), and with blanks
// and line ends as one space: speech makes nothing of them. And whether it
// was heard to its end: speech-dispatcher answers a message with its
// number (225-N), then tells its end (702-N), or that it was cancelled
// (703-N), cut off or never begun; neither yet while it waits or is said.
const Entities = { lt: '<', gt: '>', amp: '&', apos: "'", quot: '"' };

export function messagesOf(log) {
    const messages = [];
    const numbered = new Map();
    const pattern = /Queueing message \|([\s\S]*?)\| with priority|REPLY:\|(225|702|703)-(\d+)/g;
    for (let match = pattern.exec(log); match; match = pattern.exec(log)) {
        const [, text, reply, number] = match;
        if (text !== undefined) {
            messages.push({
                words: text.replace(/<[^>]*>/g, '').replace(/&(\w+);/g, (entity, name) => Entities[name] ?? entity)
                    .replace(/\s+/g, ' ').trim(),
                heard: undefined,
            });
        } else if (reply === '225') {
            numbered.set(number, messages.at(-1));
        } else if (numbered.has(number)) {
            numbered.get(number).heard = reply === '702';
        }
    }
    return messages;
}

// Orca will not start while the same user runs another Orca, on any
// desktop: it asks pgrep. The pgrep on this desktop's PATH gives only the
// processes of this desktop, so that two desktops run side by side.
function otherOrcasOfThisDesktop(root, mark) {
    const folder = join(root, 'bin');
    mkdirSync(folder);
    writeFileSync(join(folder, 'pgrep'), `#!/bin/sh
for pid in $(/usr/bin/pgrep "$@"); do
    tr '\\0' '\\n' </proc/$pid/environ 2>/dev/null | grep -qxF '${mark}' && echo $pid
done
exit 0
`, { mode: 0o755 });
    return folder;
}

class Desktop {
    #root;
    #mark;
    #children = [];
    #speechLog;

    constructor(root, mark, environment, speechLog) {
        this.#root = root;
        this.#mark = mark;
        this.environment = environment;
        this.#speechLog = speechLog;
    }

    // A program on this desktop, stopped with it, the last started first.
    start(program, args) {
        return this.adopt(start(program, args, { env: this.environment }));
    }

    adopt(child) {
        this.#children.push(child);
        return child;
    }

    folder(name) {
        const folder = join(this.#root, name);
        mkdirSync(folder, { recursive: true });
        return folder;
    }

    // Keys as xdotool names them ("space", "d", "Return", "Insert+a"), one
    // after another, as fast as a quick typist.
    keys(names) {
        execFileSync('xdotool', ['key', '--delay', '25', ...names], { env: this.environment });
    }

    // Every message Orca has sent so far, with whether it was heard to its end.
    speech() {
        return messagesOf(existsSync(this.#speechLog) ? readFileSync(this.#speechLog, 'utf8') : '');
    }

    // The words of every message Orca has sent so far.
    spoken() {
        return this.speech().map((message) => message.words);
    }

    // The words of the messages sent from `since` (a count of messages) on,
    // once `done` holds for them and none has come for `quiet` ms; with
    // `silent`, once each has been said or cancelled too; at most `patience` ms.
    async spokenAfter(since, { done = () => true, quiet = 2000, patience = 30_000, silent = false } = {}) {
        const deadline = Date.now() + patience;
        let count = -1;
        let still = Date.now();
        for (;;) {
            const messages = this.speech();
            const words = messages.slice(since).map((message) => message.words);
            if (messages.length !== count) {
                count = messages.length;
                still = Date.now();
            } else if ((done(words) && Date.now() - still >= quiet
                && !(silent && messages.some((message) => message.heard === undefined))) || Date.now() > deadline) {
                return words;
            }
            await sleep(200);
        }
    }

    // `keepLogsIn`: a folder for what speech-dispatcher was sent and Orca's
    // reasoning (its debug file), to see why a screen was not heard.
    async stop({ keepLogsIn } = {}) {
        try {
            for (const child of this.#children.reverse()) {
                await stop(child);
            }
            if (keepLogsIn) {
                mkdirSync(keepLogsIn, { recursive: true });
                cpSync(join(this.#root, 'logs'), keepLogsIn, { recursive: true });
            }
        } finally {
            endMarked(this.#mark);
            removeFolder(this.#root);
        }
    }
}

export async function startDesktop() {
    const root = temporaryFolder('kalmentro-desktop-');
    chmodSync(root, 0o700);
    const home = join(root, 'home');
    const runtime = join(root, 'run');
    const logs = join(root, 'logs');
    for (const folder of [home, runtime, logs]) {
        mkdirSync(folder, { mode: 0o700 });
    }
    const mark = `XDG_RUNTIME_DIR=${runtime}`;
    keepMarked(mark);
    // Debian's python, with pyatspi, for Orca.
    const environment = {
        PATH: `${otherOrcasOfThisDesktop(root, mark)}:/usr/bin:/bin`,
        HOME: home,
        XDG_RUNTIME_DIR: runtime,
        LANG: 'C.UTF-8',
        GNOME_ACCESSIBILITY: '1',
        GTK_MODULES: 'gail:atk-bridge',
    };
    const desktop = new Desktop(root, mark, environment, join(logs, 'speech-dispatcher.log'));
    try {
        const { child: display, display: name } = await startDisplay('1280x1024x24', { env: environment });
        desktop.adopt(display);
        environment.DISPLAY = name;
        const bus = desktop.start('dbus-daemon', ['--session', '--nofork', '--print-address=1',
            `--address=unix:path=${join(runtime, 'bus')}`]);
        await waitFor('the session bus', () => bus.output.includes('\n'), bus);
        environment.DBUS_SESSION_BUS_ADDRESS = bus.output.split('\n')[0].trim();
        for (const [schema, key] of [['org.gnome.desktop.interface', 'toolkit-accessibility'],
            ['org.gnome.desktop.a11y.applications', 'screen-reader-enabled']]) {
            execFileSync('gsettings', ['set', schema, key, 'true'], { env: environment });
        }
        desktop.start('openbox', []);
        const accessibility = desktop.start('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately']);
        await waitFor('the accessibility bus', () => {
            try {
                execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
                    'org.a11y.Bus.GetAddress'], { env: environment, stdio: 'ignore' });
                return true;
            } catch {
                return false;
            }
        }, accessibility);
        const pulseConfiguration = join(root, 'pulse.pa');
        writeFileSync(pulseConfiguration, PulseConfiguration);
        const sound = desktop.start('pulseaudio', ['-n', '-F', pulseConfiguration, '--daemonize=no',
            '--exit-idle-time=-1']);
        await waitFor('pulseaudio', () => existsSync(join(runtime, 'pulse', 'native')), sound);
        const speechConfiguration = join(root, 'speech-dispatcher');
        speechSettings(speechConfiguration);
        const speech = desktop.start('speech-dispatcher', ['-s', '-t', '0', '-C', speechConfiguration, '-l', '5',
            '-L', logs]);
        const speechSocket = join(runtime, 'speech-dispatcher', 'speechd.sock');
        await waitFor('speech-dispatcher', () => existsSync(speechSocket), speech);
        const orca = desktop.start('orca', ['-u', desktop.folder('orca'), '--debug-file', join(logs, 'orca.log')]);
        await waitFor('Orca', () => desktop.spoken().length > 0, orca);
        return desktop;
    } catch (error) {
        await desktop.stop();
        throw error;
    }
}
