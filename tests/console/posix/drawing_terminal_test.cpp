// Which terminal draws: TERM's entry, unless tmux or GNU screen says in the
// environment that it is in between, whatever TERM names.
#include "console/posix/drawing_terminal.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

constexpr TerminalCapabilities Xterm{.erasesInCurrentColor = true, .erasesCharacters = true};
constexpr TerminalCapabilities XtermInAMultiplexer{.erasesInCurrentColor = false, .erasesCharacters = true};
constexpr TerminalCapabilities ScreenLike{.erasesInCurrentColor = false, .erasesCharacters = false};

constexpr const char* TmuxValue = "/tmp/tmux-0/default,4242,0";
constexpr const char* StyValue = "4242.pts-0.host";

struct DrawingCase {
    const char* name;
    std::optional<std::string> term; // nothing: unset
    std::optional<std::string> tmux;
    std::optional<std::string> sty;
    TerminalCapabilities expected;
};

// The variables set for one case and put back as found.
class Variable {
public:
    Variable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* found = std::getenv(name)) {
            found_ = found;
        }
        set(value);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable() { set(found_); }

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> found_;
};

class DrawingTerminalTest : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(DrawingTerminalTest, ReadsTheEntryAndTheMultiplexersVariables)
{
    const DrawingCase& c = GetParam();
    const Variable term("TERM", c.term);
    const Variable tmux("TMUX", c.tmux);
    const Variable sty("STY", c.sty);
    EXPECT_EQ(readDrawingTerminal(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DrawingTerminalTest,
    ::testing::Values(
        // Nothing in between: the entry's own bce, as read today.
        DrawingCase{"Xterm", "xterm-256color", {}, {}, Xterm}, DrawingCase{"Vte", "vte-256color", {}, {}, Xterm},
        DrawingCase{"OwnEntryOfScreen", "screen", {}, {}, ScreenLike}, DrawingCase{"NoTerm", {}, {}, {}, Xterm},
        // Cleared by hand: not inside.
        DrawingCase{"EmptyVariables", "xterm-256color", "", "", Xterm},
        // Inside: no bce whatever TERM says; the rest of the entry stands.
        DrawingCase{"TmuxToldXterm", "xterm-256color", TmuxValue, {}, XtermInAMultiplexer},
        DrawingCase{"ScreenToldXterm", "xterm-256color", {}, StyValue, XtermInAMultiplexer},
        DrawingCase{"ScreenInsideTmux", "xterm", TmuxValue, StyValue, XtermInAMultiplexer},
        DrawingCase{"TmuxWithItsOwnEntry", "tmux-256color", TmuxValue, {}, ScreenLike},
        DrawingCase{"TmuxWithNoTerm", {}, TmuxValue, {}, XtermInAMultiplexer},
        DrawingCase{"TmuxWithAnEmptyTerm", "", TmuxValue, {}, XtermInAMultiplexer},
        DrawingCase{"ScreenWithAnUnknownTerm", "no-such-terminal", {}, StyValue, XtermInAMultiplexer}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro
