#include "figures.h"

#include "complete_run.h"
#include "pty_process.h"
#include "screen_watch.h"

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace kalmentro::bench {

namespace {

using namespace std::chrono_literals;

constexpr int WarmUpRounds = 1; // not counted: the first runs also fill the caches
// Runs of a few milliseconds spread widely from round to round, and their
// rounds cost next to nothing: they get this many times the rounds.
constexpr int QuickRoundsFactor = 5;
constexpr auto IdleSpan = 2s;
// Output that belongs to one key comes in microseconds; this much silence
// says that all of it is there.
constexpr auto Quiet = 20ms;
constexpr char TypedBackspace = 0x7f;
constexpr char LoneEsc = 0x1b;

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

void check(bool holds, std::string_view name, std::string_view what)
{
    if (!holds) {
        throw std::runtime_error(std::string(name) + ": " + std::string(what));
    }
}

// Everything the baselines and the checks need, made once.
struct Setup {
    explicit Setup(const Programs& paths)
        : programs(paths), run(recordCompleteRun()), keys(completeRunKeys()), titleScript(titleOnly(run)),
          runScript(run), titleArriving(run.writtenBeforeFirstKey()), runArriving(run.written())
    {
    }

    static Script titleOnly(const Script& run) { return {{{Step::Kind::Write, run.writtenBeforeFirstKey()}}}; }

    [[nodiscard]] Launch kalmentro(bool traced = false) const { return {"kalmentro", programs.kalmentro, -1, traced}; }
    [[nodiscard]] Launch replay(const ScriptFile& script, bool traced = false) const
    {
        return {"the replay baseline", programs.replayBaseline, script.descriptor(), traced};
    }

    Programs programs;
    Script run;
    std::string keys;
    ScriptFile titleScript; // the title screen in one write
    ScriptFile runScript;   // the complete run's writes and key reads
    std::string titleArriving;
    std::string runArriving;
};

double startUp(const Setup& setup, const Launch& launch)
{
    PtyProcess process(launch);
    const auto started = process.start();
    const std::string& screen = setup.titleArriving;
    process.waitUntil("title screen", [&] { return process.output().size() >= screen.size(); });
    const auto arrived = Clock::now();
    check(process.output() == screen, launch.name, "the title screen is not the one recorded");
    process.end();
    return milliseconds(arrived - started);
}

struct CompleteRun {
    double milliseconds;
    Ending ending;
};

CompleteRun completeRun(const Setup& setup, const Launch& launch)
{
    PtyProcess process(launch);
    const auto started = process.start();
    process.waitForRawMode();
    process.type(setup.keys);
    const Ending ending = process.waitForExit();
    check(ending.status == 0, launch.name, "exit status " + std::to_string(ending.status) + " after a complete run");
    check(process.output() == setup.runArriving, launch.name,
          "the output of a complete run is not the recorded one (a key lost, or another result screen)");
    check(ending.io.writeCalls == setup.run.writeCalls(), launch.name,
          std::to_string(ending.io.writeCalls) + " write calls, recorded " + std::to_string(setup.run.writeCalls()));
    check(ending.io.bytesWritten == setup.run.written().size(), launch.name, "other bytes written than recorded");
    return {bench::milliseconds(ending.at - started), ending};
}

// Every prompt ends in '>'; nothing typed stands after it.
bool atEmptyPrompt(const ScreenWatch& screen)
{
    const std::string row = screen.cursorRow();
    return !row.empty() && row.back() == '>' && screen.beforeCursor() == '>';
}

double loneEsc(PtyProcess& process, const ScreenWatch& screen)
{
    process.type("ABC");
    process.waitUntil("the typed line", [&] { return screen.beforeCursor() == 'C'; });
    const auto pressed = Clock::now();
    process.type(std::string(1, LoneEsc));
    process.waitUntil("the line erased after Esc", [&] { return atEmptyPrompt(screen); });
    return milliseconds(Clock::now() - pressed);
}

struct AtThePrompt {
    double idleMilliseconds;
    double characterEcho;
    double backspaceEcho;
    double loneEscMilliseconds;
};

AtThePrompt atThePrompt(const Setup& setup)
{
    ScreenWatch screen;
    PtyProcess process(setup.kalmentro(), &screen);
    process.start();
    process.waitForRawMode();
    process.type(setup.keys.substr(0, 2)); // the two opening pauses
    process.waitUntil("the first prompt", [&] { return atEmptyPrompt(screen); });

    AtThePrompt measured{};
    const auto cpuBefore = process.cpuTime();
    process.readFor(IdleSpan);
    measured.idleMilliseconds = milliseconds(process.cpuTime() - cpuBefore);

    const auto echoOf = [&](char key, const std::function<bool()>& shown) {
        const auto before = process.io().bytesWritten;
        process.type(std::string(1, key));
        process.waitUntil("the echo", shown);
        process.readUntilQuiet(Quiet);
        return static_cast<double>(process.io().bytesWritten - before);
    };
    measured.characterEcho = echoOf('A', [&] { return screen.beforeCursor() == 'A'; });
    measured.backspaceEcho = echoOf(TypedBackspace, [&] { return atEmptyPrompt(screen); });
    measured.loneEscMilliseconds = loneEsc(process, screen);
    process.end();
    return measured;
}

double cursesLoneEsc(const Setup& setup)
{
    ScreenWatch screen;
    PtyProcess process({"the curses baseline", setup.programs.cursesBaseline}, &screen);
    process.start();
    process.waitForRawMode();
    process.waitUntil("its prompt", [&] { return atEmptyPrompt(screen); });
    const double reaction = loneEsc(process, screen);
    process.type("\r");
    check(process.waitForExit().status == 0, "the curses baseline", "did not end on Enter");
    return reaction;
}

std::string resultLine(const std::string& output)
{
    ScreenWatch screen;
    screen.feed(output);
    return screen.row(1);
}

Figure figure(std::string name, std::string unit, std::string baselineName, Budget budget)
{
    return {std::move(name), std::move(unit), std::move(baselineName), budget, {}, {}};
}

void progress(std::string_view what)
{
    std::fprintf(stderr, "measuring %.*s\n", static_cast<int>(what.size()), what.data());
}

} // namespace

Measured measureFigures(int rounds, const Programs& programs)
{
    const int quickRounds = QuickRoundsFactor * rounds;
    const Setup setup(programs);
    const auto plainText = static_cast<double>(plainTextSize(setup.run.written()));

    Figure startUpFigure = figure("start-up", "ms", "one write", {Judged::Ratio, Bound::AtMost, 1.5});
    Figure fullRun = figure("full run", "ms", "replay", {Judged::Ratio, Bound::AtMost, 1.3});
    Figure bytes = figure("bytes of a full run", "B", "plain text", {Judged::Ratio, Bound::AtMost, 1.15});
    Figure characterEcho = figure("echo of a character", "B", "", {Judged::Value, Bound::Exactly, 1});
    Figure backspaceEcho = figure("echo of a Backspace", "B", "", {Judged::Value, Bound::AtMost, 8});
    Figure loneEscFigure = figure("lone Esc", "ms", "curses", {Judged::Value, Bound::AtMost, 60});
    Figure loneEscAgainstCurses =
        figure("lone Esc against curses", "ms", "curses", {Judged::SpeedUp, Bound::AtLeast, 15});
    Figure idle = figure("CPU while idle 2 s", "ms", "", {Judged::Value, Bound::Below, 1});
    Figure memory = figure("peak memory of a full run", "KiB", "replay", {Judged::Ratio, Bound::AtMost, 1.25});

    progress("start-up");
    for (int round = -WarmUpRounds; round < quickRounds; ++round) {
        const double program = startUp(setup, setup.kalmentro());
        const double baseline = startUp(setup, setup.replay(setup.titleScript));
        if (round >= 0) {
            startUpFigure.program.push_back(program);
            startUpFigure.baseline.push_back(baseline);
        }
    }

    progress("full runs");
    for (int round = -WarmUpRounds; round < quickRounds; ++round) {
        const CompleteRun program = completeRun(setup, setup.kalmentro());
        const CompleteRun baseline = completeRun(setup, setup.replay(setup.runScript));
        if (round >= 0) {
            fullRun.program.push_back(program.milliseconds);
            fullRun.baseline.push_back(baseline.milliseconds);
            bytes.program.push_back(static_cast<double>(program.ending.io.bytesWritten));
            bytes.baseline.push_back(plainText);
        }
    }

    progress("peak memory");
    for (int round = 0; round < quickRounds; ++round) {
        memory.program.push_back(static_cast<double>(completeRun(setup, setup.kalmentro(true)).ending.peakKiB));
        memory.baseline.push_back(
            static_cast<double>(completeRun(setup, setup.replay(setup.runScript, true)).ending.peakKiB));
    }

    progress("the prompt: idle, echo and lone Esc");
    for (int round = 0; round < rounds; ++round) {
        const AtThePrompt program = atThePrompt(setup);
        const double curses = cursesLoneEsc(setup);
        idle.program.push_back(program.idleMilliseconds);
        characterEcho.program.push_back(program.characterEcho);
        backspaceEcho.program.push_back(program.backspaceEcho);
        for (Figure* esc : {&loneEscFigure, &loneEscAgainstCurses}) {
            esc->program.push_back(program.loneEscMilliseconds);
            esc->baseline.push_back(curses);
        }
    }

    Measured measured;
    // Every complete run has written exactly the recorded bytes.
    measured.resultLine = resultLine(setup.runArriving);
    measured.figures = {startUpFigure,        fullRun, bytes, characterEcho, backspaceEcho, loneEscFigure,
                        loneEscAgainstCurses, idle,    memory};
    return measured;
}

} // namespace kalmentro::bench
