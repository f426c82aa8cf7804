// The built program inside real terminal multiplexers, whose own terminfo
// entries have no bce: GNU screen with its default settings and tmux with
// TERM=tmux-256color. The outer screen, read through libvterm, must stand on
// black in every cell, and the terminal inside is given back as found.
#include "kit/pty_child.h"
#include "kit/run_keys.h"
#include "support/printers.h"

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

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view TitleText = "KALMENTRO";
constexpr std::string_view SectionOnePrompt = "Which would your reaction most likely be (A-E)? >";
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
    // session whose files stay in `directory`.
    kit::Command (*command)(const fs::path& directory, const std::vector<std::string>& inner);
};

std::vector<std::string> wrapped(const fs::path& directory)
{
    std::vector<std::string> words{"sh", "-c", std::string(Wrapper), "sh", directory.string()};
    for (std::string& word : kit::kalmentroCommandLine()) {
        words.push_back(std::move(word));
    }
    return words;
}

kit::Command gnuScreen(const fs::path& directory, const std::vector<std::string>& inner)
{
    // Without autodetach off a hang-up would detach, and the session live on.
    std::ofstream(directory / "screenrc") << "startup_message off\nautodetach off\ndeflogin off\n";
    const fs::path sockets = directory / "sockets";
    fs::create_directory(sockets);
    fs::permissions(sockets, fs::perms::owner_all);
    std::vector<std::string> words{"screen", "-c", (directory / "screenrc").string()};
    words.insert(words.end(), inner.begin(), inner.end());
    return {words, {{"TERM", "xterm-256color"}, {"SCREENDIR", sockets.string()}, {"STY", std::nullopt}}};
}

kit::Command tmux(const fs::path& directory, const std::vector<std::string>& inner)
{
    // No status line: the program has all 25 rows.
    std::ofstream(directory / "tmux.conf") << "set -g status off\nset -g default-terminal tmux-256color\n";
    std::vector<std::string> words{
        "tmux", "-S", (directory / "socket").string(), "-f", (directory / "tmux.conf").string(), "new-session"};
    words.insert(words.end(), inner.begin(), inner.end());
    return {words, {{"TERM", "xterm-256color"}, {"TMUX", std::nullopt}}};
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
        child.emplace(GetParam().command(directory, wrapped(directory)));
    }

    void TearDown() override
    {
        child.reset();
        // A tmux server lives apart from its client: after a failure it would outlive the test.
        if (const fs::path socket = directory / "socket"; fs::exists(socket)) {
            const std::string stop = "tmux -S '" + socket.string() + "' kill-server 2>/dev/null";
            [[maybe_unused]] const int status = std::system(stop.c_str());
        }
        fs::remove_all(directory);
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

} // namespace
} // namespace kalmentro
