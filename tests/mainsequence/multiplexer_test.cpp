// The built program inside real terminal multiplexers, as a person sees it:
// a terminal attached to the multiplexer in a pseudo-terminal, read through
// libvterm, which erases in the current colour as xterm does. GNU screen
// erases in its own default colour, whatever TERM it is told; tmux in the
// current one. With their own TERM, an xterm's, none, an empty one or an
// unknown one, and reached through sudo, without STY and through a real ssh
// to this host, every cell of the 80x25 must stand on black, nothing shown
// before may stay beside or below it, and the terminal inside is given back
// as found.
#include "kit/pty_child.h"
#include "kit/run_keys.h"
#include "kit/ssh_server.h"
#include "support/printers.h"
#include "support/screen_marks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using testing::SectionOnePrompt;
using testing::TitleText;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view ScoreLine = "Your score from this questionairre:";
constexpr char BreakKey = '\x1c';

// The program between two readings of the terminal's modes; then a line
// typed ends the session, so nothing outlives the test. The shell shares the
// program's process group, so it must outlive the break key's SIGQUIT.
constexpr std::string_view Wrapper =
    R"(trap : QUIT; d=$1; shift; stty -g >"$d/before"; "$@"; stty -g >"$d/after"; read -r line)";

struct Multiplexer {
    const char* name;
    // The command line that runs `inner` (already quoted words) in a fresh
    // session whose files stay in `directory`, its windows given `term`, or
    // the multiplexer's own TERM where that is empty.
    kit::Command (*command)(const fs::path& directory, const std::vector<std::string>& inner, std::string_view term);
};

// The wrapper, after `before` (a shell command) has run.
std::vector<std::string> wrapped(const fs::path& directory, const std::string& before = {})
{
    std::vector<std::string> words{"sh", "-c", before + std::string(Wrapper), "sh", directory.string()};
    for (std::string& word : kit::kalmentroCommandLine()) {
        words.push_back(std::move(word));
    }
    return words;
}

kit::Command gnuScreen(const fs::path& directory, const std::vector<std::string>& inner, std::string_view term)
{
    // Without autodetach off a hang-up would detach, and the session live on.
    std::ofstream(directory / "screenrc") << "startup_message off\nautodetach off\ndeflogin off\n"
                                          << (term.empty() ? "" : "term " + std::string(term) + "\n");
    const fs::path sockets = directory / "sockets";
    fs::create_directory(sockets);
    fs::permissions(sockets, fs::perms::owner_all);
    std::vector<std::string> words{"screen", "-c", (directory / "screenrc").string()};
    words.insert(words.end(), inner.begin(), inner.end());
    return {words, {{"TERM", "xterm-256color"}, {"SCREENDIR", sockets.string()}, {"STY", std::nullopt}}};
}

kit::Command tmux(const fs::path& directory, const std::vector<std::string>& inner, std::string_view term)
{
    // No status line: the program has all 25 rows.
    std::ofstream(directory / "tmux.conf")
        << "set -g status off\nset -g default-terminal " << (term.empty() ? "tmux-256color" : term) << "\n";
    std::vector<std::string> words{
        "tmux", "-S", (directory / "socket").string(), "-f", (directory / "tmux.conf").string(), "new-session"};
    words.insert(words.end(), inner.begin(), inner.end());
    return {words, {{"TERM", "xterm-256color"}, {"TMUX", std::nullopt}}};
}

// A tmux server lives apart from its client: after a failure it would
// outlive the test. Then the session's folder goes.
void removeSession(const fs::path& directory)
{
    if (const fs::path socket = directory / "socket"; fs::exists(socket)) {
        const std::string stop = "tmux -S '" + socket.string() + "' kill-server 2>/dev/null";
        [[maybe_unused]] const int status = std::system(stop.c_str());
    }
    fs::remove_all(directory);
}

// The first cell of the outer screen that does not stand on black.
std::optional<std::string> offBlack(const kit::Emulator& screen)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const int background = screen.cell({row, column}).background;
            if (background != 0) {
                std::ostringstream where;
                where << "row " << row << ", column " << column << " stands on " << background;
                return where.str();
            }
        }
    }
    return std::nullopt;
}

class MultiplexerTest : public ::testing::TestWithParam<Multiplexer> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kalmentro-multiplexer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        child.emplace(GetParam().command(directory, wrapped(directory), ""));
    }

    void TearDown() override
    {
        child.reset();
        removeSession(directory);
    }

    // Waits for the text, then for the screen to settle, and checks its black.
    void expectBlackOnceShown(std::string_view text, const std::string& screenName)
    {
        ASSERT_TRUE(child->waitForText(text)) << screenName << ":\n" << child->screen().text();
        child->readUntilQuiet(100ms);
        const auto cell = offBlack(child->screen());
        EXPECT_FALSE(cell) << screenName << ": " << *cell << "\n" << child->screen().text();
    }

    bool waitForTheProgramToEnd()
    {
        return child->waitUntil([this] { return fs::exists(directory / "after"); });
    }

    [[nodiscard]] std::string modes(const char* name) const
    {
        std::ifstream in(directory / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    void endTheSession()
    {
        child->type("\r");
        EXPECT_EQ(child->waitForExit(), 0);
    }

    fs::path directory;
    std::optional<kit::PtyChild> child;
};

TEST_P(MultiplexerTest, EveryScreenOfARunStandsOnBlack)
{
    expectBlackOnceShown(TitleText, "the title");
    child->type("xy");
    expectBlackOnceShown(SectionOnePrompt, "section 1");

    // The prompt stands on row 24: the answer wraps there and scrolls.
    child->type(std::string(71, 'q')); // 31 on the prompt's row, 40 on the row scrolled in
    ASSERT_TRUE(child->waitUntil([this] { return child->screen().row(24) == std::string(40, 'q'); }))
        << child->screen().text();
    child->readUntilQuiet(100ms);
    const auto scrolled = offBlack(child->screen());
    EXPECT_FALSE(scrolled) << "the wrapped answer: " << *scrolled;

    child->type("\r"); // not a letter: section 1 is asked again
    ASSERT_TRUE(child->waitUntil([this] { return child->screen().row(24) == SectionOnePrompt; }));
    expectBlackOnceShown(SectionOnePrompt, "section 1 asked again");

    child->type(kit::runKeys(kit::AllA).substr(2));
    ASSERT_TRUE(waitForTheProgramToEnd());
    expectBlackOnceShown(ScoreLine, "the result");
    EXPECT_EQ(modes("after"), modes("before"));
    endTheSession();
}

TEST_P(MultiplexerTest, TheBreakKeyGivesTheTerminalBack)
{
    ASSERT_TRUE(child->waitForText(TitleText));
    child->type("xy");
    ASSERT_TRUE(child->waitForText(SectionOnePrompt));
    child->type("ab");
    const std::string typed = std::string(SectionOnePrompt) + "ab";
    ASSERT_TRUE(child->waitUntil([&] { return child->screen().row(24) == typed; }));
    child->type(std::string(1, BreakKey));
    ASSERT_TRUE(waitForTheProgramToEnd()) << child->screen().text();
    child->readUntilQuiet(100ms);
    EXPECT_EQ(modes("after"), modes("before"));
    EXPECT_EQ(child->screen().row(24), typed);
    EXPECT_TRUE(child->screen().cursorVisible());
    endTheSession();
}

INSTANTIATE_TEST_SUITE_P(Real, MultiplexerTest,
                         ::testing::Values(Multiplexer{"GnuScreen", gnuScreen}, Multiplexer{"Tmux", tmux}),
                         [](const auto& test) { return std::string(test.param.name); });

// How the program's window is set up: the TERM the multiplexer gives its
// windows, changed or not for the program alone, the way the program is
// reached from the window, and the window's size. The window is full of old
// text when the program starts.
struct TermSetup {
    const char* name;
    Multiplexer multiplexer;
    std::string_view given;         // empty: the multiplexer's own TERM
    std::vector<std::string> front; // words in front of the program's, such as env -u TERM or sudo
    int columns = ScreenColumns;
    int rows = ScreenRows;
    bool throughSsh = false; // an ssh to this host, with the window's TERM
};

constexpr Multiplexer GnuScreen{"GnuScreen", gnuScreen};
constexpr Multiplexer Tmux{"Tmux", tmux};
const std::vector<std::string> TermUnset{"env", "-u", "TERM"};
const std::vector<std::string> TermEmpty{"env", "TERM="};
const std::vector<std::string> TermUnknown{"env", "TERM=no-such-terminal"};
// What sudo, a container's exec and ssh give: no STY.
const std::vector<std::string> Sudo{"sudo"};
const std::vector<std::string> StyUnset{"env", "-u", "STY"};

// A shell command that fills every row of the window with a line of '~'.
std::string oldText(int columns, int rows)
{
    const std::string line(static_cast<std::size_t>(columns), '~');
    return "i=1; while [ $i -lt " + std::to_string(rows) + " ]; do echo " + line + "; i=$((i+1)); done; printf %s "
        + line + "; ";
}

struct Findings {
    int offBlack = 0; // cells of the 80x25 not on black
    int oldLeft = 0;  // cells beyond it that are not blank
};

Findings lookAt(const kit::Emulator& screen)
{
    Findings findings;
    for (int row = 1; row <= screen.rows(); ++row) {
        for (int column = 1; column <= screen.columns(); ++column) {
            const kit::Emulator::CellView cell = screen.cell({row, column});
            if (row <= ScreenRows && column <= ScreenColumns) {
                findings.offBlack += cell.background != 0 ? 1 : 0;
            } else {
                findings.oldLeft += cell.character != ' ' ? 1 : 0;
            }
        }
    }
    return findings;
}

class MultiplexerTermTest : public ::testing::TestWithParam<TermSetup> {
protected:
    void SetUp() override
    {
        const TermSetup& setup = GetParam();
        std::string pattern = (fs::temp_directory_path() / "kalmentro-multiplexer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::vector<std::string> inner = setup.front;
        for (std::string& word : wrapped(directory, oldText(setup.columns, setup.rows))) {
            inner.push_back(std::move(word));
        }
        if (setup.throughSsh) {
            ssh.emplace();
            ASSERT_TRUE(ssh->running()) << ssh->failure();
            inner = ssh->command(inner);
        }
        child.emplace(setup.multiplexer.command(directory, inner, setup.given),
                      kit::PtyOptions{.columns = setup.columns, .rows = setup.rows});
    }

    void TearDown() override
    {
        child.reset();
        removeSession(directory);
        ssh.reset();
    }

    // Once the text is shown and the screen has settled.
    void expectCleanOnceShown(std::string_view text, const std::string& screenName)
    {
        ASSERT_TRUE(child->waitForText(text)) << screenName << ":\n" << child->screen().text();
        child->readUntilQuiet(100ms);
        const Findings outer = lookAt(child->screen());
        EXPECT_EQ(outer.offBlack, 0) << screenName << ":\n" << child->screen().text();
        EXPECT_EQ(outer.oldLeft, 0) << screenName << ":\n" << child->screen().text();
    }

    std::optional<kit::SshServer> ssh;
    fs::path directory;
    std::optional<kit::PtyChild> child;
};

TEST_P(MultiplexerTermTest, EveryCellOfTheScreenStandsOnBlackAndNothingOldStays)
{
    expectCleanOnceShown(TitleText, "the title");
    child->type("xy");
    expectCleanOnceShown(SectionOnePrompt, "section 1");
    child->type(kit::runKeys(kit::AllA).substr(2));
    ASSERT_TRUE(child->waitUntil([this] { return fs::exists(directory / "after"); }));
    expectCleanOnceShown(ScoreLine, "the result");
    child->type("\r");
    EXPECT_EQ(child->waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Real, MultiplexerTermTest,
    ::testing::Values(TermSetup{"GnuScreenToldXterm", GnuScreen, "xterm-256color", {}},
                      TermSetup{"GnuScreenTermUnset", GnuScreen, "", TermUnset},
                      TermSetup{"GnuScreenTermEmpty", GnuScreen, "", TermEmpty},
                      TermSetup{"GnuScreenTermUnknown", GnuScreen, "", TermUnknown},
                      TermSetup{"GnuScreenLargerWindow", GnuScreen, "", {}, 100, 30},
                      TermSetup{"GnuScreenToldXtermLargerWindow", GnuScreen, "xterm-256color", {}, 100, 30},
                      TermSetup{"GnuScreenToldXtermThroughSudo", GnuScreen, "xterm-256color", Sudo},
                      TermSetup{"GnuScreenToldXtermWithoutSty", GnuScreen, "xterm-256color", StyUnset},
                      TermSetup{"GnuScreenToldXtermThroughSsh", GnuScreen, "xterm-256color", {}, 80, 25, true},
                      TermSetup{"GnuScreenThroughSshInALargerWindow", GnuScreen, "", {}, 100, 30, true},
                      TermSetup{"TmuxToldXterm", Tmux, "xterm-256color", {}},
                      TermSetup{"TmuxTermUnset", Tmux, "", TermUnset}, TermSetup{"TmuxTermEmpty", Tmux, "", TermEmpty},
                      TermSetup{"TmuxTermUnknown", Tmux, "", TermUnknown},
                      TermSetup{"TmuxLargerWindow", Tmux, "", {}, 100, 30},
                      TermSetup{"TmuxToldXtermLargerWindow", Tmux, "xterm-256color", {}, 100, 30},
                      TermSetup{"TmuxToldXtermThroughSsh", Tmux, "xterm-256color", {}, 80, 25, true}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro
