// Every way a run can end, through the built program in a pseudo-terminal:
// the terminal must come back as it was found, whatever happened.
#include "support/answer_sets.h"
#include "support/pty_session.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using testing::PtySession;
using namespace std::chrono_literals;

constexpr std::string_view TitlePause = "PRESS ANY KEY TO CONTINUE";
constexpr std::string_view SectionOnePrompt = "Which would your reaction most likely be (A-E)? >";

// Where the run stands when it is ended.
enum class Stage { Start, AtTitlePause, InAnswerEntry };

bool reach(PtySession& session, Stage stage)
{
    switch (stage) {
    case Stage::Start:
        return true;
    case Stage::AtTitlePause:
        return session.waitForText(TitlePause);
    case Stage::InAnswerEntry:
        if (!session.waitForText(TitlePause)) {
            return false;
        }
        session.type("  ab");
        return session.waitForText(std::string(SectionOnePrompt) + "ab");
    }
    return false;
}

struct WayOut {
    const char* name;
    PtySession::Keyboard keyboard;
    Stage stage;
    std::function<void(PtySession&)> end;
    int status;             // the exit status; 128 + the signal for a death by signal
    bool modesCanBeChecked; // not when the terminal itself has gone
    std::string_view stillShown;
};

void breakKey(PtySession& session) { session.type("\x1c"); }

const WayOut waysOut[] = {
    {"NormalEnd", PtySession::Keyboard::Terminal, Stage::Start,
     [](PtySession& s) {
         s.waitForRawMode();
         s.type(testing::runKeys(testing::AllA));
     },
     0, true, "(52 possible)"},
    {"BreakKeyInAnswerEntry", PtySession::Keyboard::Terminal, Stage::InAnswerEntry, breakKey, 0, true, ">ab"},
    {"BreakKeyAtAPauseAndAKey", PtySession::Keyboard::Terminal, Stage::AtTitlePause,
     [](PtySession& s) {
         breakKey(s);
         s.type("x");
     },
     0, true, TitlePause},
    {"Sigint", PtySession::Keyboard::Terminal, Stage::InAnswerEntry, [](PtySession& s) { s.signal(SIGINT); }, 0, true,
     ">ab"},
    {"Sigquit", PtySession::Keyboard::Terminal, Stage::InAnswerEntry, [](PtySession& s) { s.signal(SIGQUIT); }, 0, true,
     ">ab"},
    {"SigtermAtAPause", PtySession::Keyboard::Terminal, Stage::AtTitlePause, [](PtySession& s) { s.signal(SIGTERM); },
     0, true, TitlePause},
    {"Sighup", PtySession::Keyboard::Terminal, Stage::InAnswerEntry, [](PtySession& s) { s.signal(SIGHUP); }, 0, true,
     ">ab"},
    {"TerminalGone", PtySession::Keyboard::Terminal, Stage::InAnswerEntry, [](PtySession& s) { s.hangUp(); }, 0, false,
     ""},
    {"Sigsegv", PtySession::Keyboard::Terminal, Stage::InAnswerEntry, [](PtySession& s) { s.signal(SIGSEGV); },
     128 + SIGSEGV, true, ">ab"},
    {"Sigabrt", PtySession::Keyboard::Terminal, Stage::AtTitlePause, [](PtySession& s) { s.signal(SIGABRT); },
     128 + SIGABRT, true, TitlePause},
    {"PipedInputEnds", PtySession::Keyboard::Pipe, Stage::Start,
     [](PtySession& s) {
         s.type("x\ny\nc\n");
         s.endInput();
     },
     0, true, "What is your answer? (A-D)  >"},
    {"DevNullInput", PtySession::Keyboard::Null, Stage::Start, [](PtySession&) {}, 0, true, TitlePause},
};

class WaysOutTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOutTest, GiveTheTerminalBackAsItWasFound)
{
    const WayOut& way = GetParam();
    PtySession session(way.keyboard);
    ASSERT_TRUE(reach(session, way.stage));
    way.end(session);
    EXPECT_EQ(session.waitForExit(), way.status);
    if (way.modesCanBeChecked) {
        EXPECT_TRUE(testing::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
        EXPECT_TRUE(session.screen().cursorVisible());
        EXPECT_NE(session.screen().text().find(way.stillShown), std::string::npos) << session.screen().text();
        // The whole screen scrolls again: a line feed on row 25 moves row 2 up to row 1.
        const std::string row2 = session.screen().row(2);
        session.screen().feed("\x1b[25H\n");
        EXPECT_EQ(session.screen().row(1), row2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WaysOutTest, ::testing::ValuesIn(waysOut),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro
