/*
 * Runs the program and its baselines as child processes in pseudo-terminals and gathers the
 * samples for the table. Setup first records a complete run in memory; the replay baseline's
 * scripts are made from that recording, and the output of real runs is checked against it. Each
 * probe launches a fresh Process, drives it with keys and waits, and returns plain numbers, which
 * measureFigures sorts into figures. A failed check or an expired wait throws and abandons the
 * whole measurement, so a bad run leaves no sample behind.
 */
#include "figures.h"

#include "complete_run.h"
#include "kit/pty_child.h"
#include "replay_format.h"
#include "script.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace kalmentro::bench {

namespace {

using namespace std::chrono_literals;
using kit::Clock;
using kit::Emulator;
using kit::Ending;
using kit::PtyChild;

constexpr int WarmUpRounds = 1; // not counted: the first runs also fill the caches
// Runs of a few milliseconds spread widely from round to round, and their
// rounds cost next to nothing: they get this many times the rounds.
constexpr int QuickRoundsFactor = 5;
constexpr auto IdleSpan = 2s;
// Bounds each wait on its own, not a whole run. The type is spelled out because failure() divides
// the count by 1000: 10000 becomes "10 s", while a plain 10s would count 10 and print 0.
constexpr std::chrono::milliseconds Patience = 10s;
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

// A program in a fresh 80x25 pseudo-terminal, held until it is started so
// that the time from exec on can be taken. Each wait fails with a message
// naming the program and what it waited for.
struct Launch {
    // A view, not a copy: the text must outlive the launch, as the literals used below do.
    std::string_view name;
    kit::Command command;
    kit::PtyOptions options;
};

class Process {
public:
    explicit Process(const Launch& launch) : name_(launch.name), child_(launch.command, launch.options) {}

    Clock::time_point start() { return child_.start(); }
    void type(std::string_view keys) { check(child_.type(keys), name_, "cannot type"); }
    void waitUntil(std::string_view what, const std::function<bool()>& reached)
    {
        check(child_.waitUntil(reached, Patience), name_, failure(what));
    }
    void waitForRawMode() { check(child_.waitForRawMode(Patience), name_, failure("raw mode")); }
    const Ending& waitForExit()
    {
        // The exit must have been seen before the ending is looked into, so the order of the two
        // conditions matters.
        check(child_.waitForExit(Patience).has_value() && child_.ending()->status >= 0, name_, failure("exit"));
        return *child_.ending();
    }
    const Ending& end() // SIGTERM, then waits for the exit
    {
        // A child that has already gone gets no signal. Any status that is not negative is
        // accepted here; callers that need a clean exit check for 0 themselves.
        if (!child_.exited()) {
            child_.signal(SIGTERM);
        }
        return waitForExit();
    }
    void readFor(std::chrono::nanoseconds span) { child_.readFor(span); }
    void readUntilQuiet(std::chrono::nanoseconds quiet)
    {
        check(child_.readUntilQuiet(quiet, Patience), name_, "did not fall quiet");
    }

    [[nodiscard]] const std::string& output() const { return child_.output(); }
    [[nodiscard]] const Emulator& screen() const { return child_.screen(); }
    [[nodiscard]] std::chrono::nanoseconds cpuTime() const { return child_.cpuTime(); }
    [[nodiscard]] std::uint64_t bytesWritten() const { return child_.io().bytesWritten; }

private:
    [[nodiscard]] std::string failure(std::string_view what) const
    {
        if (const auto& ending = child_.ending()) {
            return "ended (status " + std::to_string(ending->status) + ") before " + std::string(what);
        }
        return "no " + std::string(what) + " within " + std::to_string(Patience.count() / 1000) + " s";
    }

    std::string name_;
    PtyChild child_;
};

// Line feeds pass as they are, as the program's own raw mode has them: what
// every program writes is then exactly what arrives.
kit::PtyOptions options(bool traced, bool watched)
{
    // Holding at the exit is for the runs whose peak memory is read, and the screen is followed
    // only for the probes that look at it.
    return {.held = true, .heldAtExit = traced, .rawOutput = true, .watchScreen = watched, .answerQueries = false};
}

// Everything the baselines and the checks need, made once.
struct Setup {
    // Members are initialised in the order of their declaration, and the scripts and expected
    // bytes are derived from run, so run has to stay declared before them.
    explicit Setup(const Programs& paths)
        : programs(paths), run(recordCompleteRun()), keys(completeRunKeys()), titleScript(titleOnly(run)),
          runScript(run), titleArriving(run.writtenBeforeFirstRead()), runArriving(run.written())
    {
    }

    // Joins all that is written before the first key read into a single step without any read,
    // which makes the start-up baseline one write call.
    static Recording titleOnly(const Recording& run)
    {
        return {{{Recording::Step::Kind::Write, run.writtenBeforeFirstRead()}}};
    }

    [[nodiscard]] Launch kalmentro(bool traced = false, bool watched = false) const
    {
        return {"kalmentro", {{programs.kalmentro}, {}}, options(traced, watched)};
    }
    [[nodiscard]] Launch replay(const ScriptFile& script, bool traced = false) const
    {
        kit::PtyOptions replayOptions = options(traced, false);
        // Only the descriptor's number is kept, so the ScriptFile has to live until the child has
        // been started.
        replayOptions.inherited = {{script.descriptor(), ScriptDescriptor}};
        return {"the replay baseline", {{programs.replayBaseline}, {}}, replayOptions};
    }
    [[nodiscard]] Launch curses() const
    {
        return {"the curses baseline", {{programs.cursesBaseline}, {}}, options(false, true)};
    }

    Programs programs;
    Recording run;
    std::string keys;
    ScriptFile titleScript; // the title screen in one write
    ScriptFile runScript;   // the complete run's writes and key reads
    std::string titleArriving;
    std::string runArriving;
};

// Time from the start until the last byte of the title screen has been read here. The program
// would then wait for a key, so it is ended by signal.
double startUp(const Setup& setup, const Launch& launch)
{
    Process process(launch);
    const auto started = process.start();
    const std::string& screen = setup.titleArriving;
    process.waitUntil("title screen", [&] { return process.output().size() >= screen.size(); });
    // Taken before the comparison, which is thus not part of the figure.
    const auto arrived = Clock::now();
    check(process.output() == screen, launch.name, "the title screen is not the one recorded");
    process.end();
    return milliseconds(arrived - started);
}

struct CompleteRun {
    double milliseconds;
    Ending ending;
};

// Time from the start to the exit for one run, which counts only if it did exactly what was
// recorded: the same bytes in the same number of write calls.
CompleteRun completeRun(const Setup& setup, const Launch& launch, const Recording& recorded)
{
    Process process(launch);
    const auto started = process.start();
    process.waitForRawMode();
    // All keys go in at once, so the time holds no pauses for typing.
    process.type(setup.keys);
    // A copy, since the process that owns the ending is gone when this function returns.
    const Ending ending = process.waitForExit();
    check(ending.status == 0, launch.name, "exit status " + std::to_string(ending.status) + " after a complete run");
    check(process.output() == recorded.written(), launch.name,
          "the output of a complete run is not the recorded one (a key lost, or another result screen)");
    // Comes before the uses of io below, and lets measureFigures read the counts without asking
    // again.
    check(ending.io.has_value(), launch.name, "no counts in /proc for its writes");
    check(ending.io->writeCalls == recorded.writeCalls(), launch.name,
          std::to_string(ending.io->writeCalls) + " write calls, recorded " + std::to_string(recorded.writeCalls()));
    check(ending.io->bytesWritten == recorded.written().size(), launch.name, "other bytes written than recorded");
    return {bench::milliseconds(ending.at - started), ending};
}

CompleteRun completeRun(const Setup& setup, const Launch& launch) { return completeRun(setup, launch, setup.run); }

std::string cursorRow(const Emulator& screen) { return screen.row(screen.cursor().row); }

// ' ' for an erased cell and in column 1.
char beforeCursor(const Emulator& screen)
{
    const Position cursor = screen.cursor();
    return cursor.column == 1 ? ' ' : screen.cell({cursor.row, cursor.column - 1}).character;
}

// Every prompt ends in '>'; nothing typed stands after it.
bool atEmptyPrompt(const Emulator& screen)
{
    // Both conditions are needed. With the cursor already back behind '>' but ABC not yet erased,
    // the row still ends in 'C'.
    const std::string row = cursorRow(screen);
    return !row.empty() && row.back() == '>' && beforeCursor(screen) == '>';
}

// Needs a watched process at an empty prompt and leaves it at one again. The echo of ABC is
// awaited first, so that its time does not count as reaction to Esc.
double loneEsc(Process& process)
{
    const Emulator& screen = process.screen();
    process.type("ABC");
    process.waitUntil("the typed line", [&] { return beforeCursor(screen) == 'C'; });
    const auto pressed = Clock::now();
    process.type(std::string(1, LoneEsc));
    process.waitUntil("the line erased after Esc", [&] { return atEmptyPrompt(screen); });
    return milliseconds(Clock::now() - pressed);
}

struct AtThePrompt {
    // Processor time used during the idle span, not time passed.
    double idleMilliseconds;
    // Both echoes are in bytes written, not in time.
    double characterEcho;
    double backspaceEcho;
    double loneEscMilliseconds;
};

// The order matters: idling is measured before anything is typed, and the Backspace takes back the
// 'A', which gives loneEsc the empty prompt it needs.
AtThePrompt atThePrompt(const Setup& setup)
{
    Process process(setup.kalmentro(false, true));
    const Emulator& screen = process.screen();
    process.start();
    process.waitForRawMode();
    process.type(setup.keys.substr(0, 2)); // the two opening pauses
    process.waitUntil("the first prompt", [&] { return atEmptyPrompt(screen); });

    AtThePrompt measured{};
    const auto cpuBefore = process.cpuTime();
    process.readFor(IdleSpan);
    measured.idleMilliseconds = milliseconds(process.cpuTime() - cpuBefore);

    const auto echoOf = [&](char key, const std::function<bool()>& shown) {
        const auto before = process.bytesWritten();
        process.type(std::string(1, key));
        process.waitUntil("the echo", shown);
        // The screen may look right before the last bytes of the echo have come; without this wait
        // they would be missing from the count.
        process.readUntilQuiet(Quiet);
        return static_cast<double>(process.bytesWritten() - before);
    };
    measured.characterEcho = echoOf('A', [&] { return beforeCursor(screen) == 'A'; });
    measured.backspaceEcho = echoOf(TypedBackspace, [&] { return atEmptyPrompt(screen); });
    measured.loneEscMilliseconds = loneEsc(process);
    process.end();
    return measured;
}

// With the keypad on, curses holds back a lone Esc for a while, as it could begin the sequence of
// a function key. That delay is what this measures.
double cursesLoneEsc(const Setup& setup)
{
    Process process(setup.curses());
    process.start();
    process.waitForRawMode();
    process.waitUntil("its prompt", [&] { return atEmptyPrompt(process.screen()); });
    const double reaction = loneEsc(process);
    process.type("\r");
    check(process.waitForExit().status == 0, "the curses baseline", "did not end on Enter");
    return reaction;
}

std::string resultLine(const std::string& output)
{
    // Starts from a blank screen and takes in the whole output, so the row is the one left
    // standing at the end of the run.
    Emulator screen;
    screen.feed(output);
    return screen.row(1);
}

Figure figure(std::string name, std::string unit, std::string baselineName, Budget budget)
{
    return {std::move(name), std::move(unit), std::move(baselineName), budget, {}, {}};
}

void progress(std::string_view what)
{
    // The length is passed along because a view need not end in a null character. On stderr, the
    // progress stays out of the table on stdout.
    std::fprintf(stderr, "measuring %.*s\n", static_cast<int>(what.size()), what.data());
}

} // namespace

Measured measureFigures(int rounds, const Programs& programs)
{
    // 21 rounds make 105 quick ones.
    const int quickRounds = QuickRoundsFactor * rounds;
    const Setup setup(programs);
    const auto plainText = static_cast<double>(plainTextSize(setup.run.written()));

    // The limit is on program over baseline: when the one write takes 2 ms, 3 ms is a ratio of
    // 1.5.
    Figure startUpFigure = figure("start-up", "ms", "one write", {Judged::Ratio, Bound::AtMost, 1.5});
    Figure fullRun = figure("full run", "ms", "replay", {Judged::Ratio, Bound::AtMost, 1.3});
    // Every cell painted on the first screen, then only what changes: the
    // full run's 30651 B and 5% more.
    Figure bytes = figure("bytes of a full run", "B", "plain text", {Judged::Value, Bound::AtMost, 32180});
    Figure characterEcho = figure("echo of a character", "B", "", {Judged::Value, Bound::Exactly, 1});
    Figure backspaceEcho = figure("echo of a Backspace", "B", "", {Judged::Value, Bound::AtMost, 8});
    Figure loneEscFigure = figure("lone Esc", "ms", "curses", {Judged::Value, Bound::AtMost, 60});
    // The same samples judged a second way: at 60 ms for the program, curses would have to take
    // 900 ms to reach 15.
    Figure loneEscAgainstCurses =
        figure("lone Esc against curses", "ms", "curses", {Judged::SpeedUp, Bound::AtLeast, 15});
    // The 2 s in the name is plain text and has to be changed together with IdleSpan.
    Figure idle = figure("CPU while idle 2 s", "ms", "", {Judged::Value, Bound::Below, 1});
    Figure memory = figure("peak memory of a full run", "KiB", "replay", {Judged::Ratio, Bound::AtMost, 1.25});

    progress("start-up");
    // Negative rounds run in full but are not stored: with 105 quick rounds the loop goes from -1
    // to 104.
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
            bytes.program.push_back(static_cast<double>(program.ending.io->bytesWritten));
            // The same number each time, so that the baseline has a value for every round.
            bytes.baseline.push_back(plainText);
        }
    }

    progress("peak memory");
    // Separate runs, as these are held at their exit and their times are not used. Without timing
    // there is no warm-up either.
    for (int round = 0; round < quickRounds; ++round) {
        memory.program.push_back(static_cast<double>(completeRun(setup, setup.kalmentro(true)).ending.peakKiB));
        memory.baseline.push_back(
            static_cast<double>(completeRun(setup, setup.replay(setup.runScript, true)).ending.peakKiB));
    }

    progress("the prompt: idle, echo and lone Esc");
    // Not multiplied: each round idles for 2 s, so 21 rounds already take over 42 s.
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
    // Needs a recording of its own, because the one in setup has its blanks painted.
    measured.titleBytes = recordCompleteRun(Blanks::Erased).writtenBeforeFirstRead(); // as the page writes it
    // The figures are copied here, so every sample has to be in by now. This order is also the
    // order handed to the table.
    measured.figures = {startUpFigure,        fullRun, bytes, characterEcho, backspaceEcho, loneEscFigure,
                        loneEscAgainstCurses, idle,    memory};
    return measured;
}

} // namespace kalmentro::bench
