// Whole runs through the pseudo-terminal with seeded random keystrokes:
// invalid answers, editing keys, special keys and breaks. Whatever is typed,
// each run ends on its result screen or at the break, exits with status 0
// and gives the terminal back as it was found.
#include "answers/answer_field.h"
#include "kit/pty_child.h"
#include "kit/run_keys.h"
#include "questionnaire/scoring.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalmentro {
namespace {

using kit::PtyChild;

// 200 runs, in batches that ctest runs side by side.
constexpr int Batches = 10;
constexpr int RunsPerBatch = 20;
constexpr unsigned Seed = 1988;

constexpr std::string_view ScoreLabel = "Your score from this questionairre:";
constexpr std::string_view ScoreOutOf = "(52 possible)";
constexpr float HighestScore = 53;

// Never '#', which starts the marks showMark types.
constexpr std::string_view TypedCharacters = "aAbBcCdDeEfFgjxyzXZ ,,;.:019?!-+()'";
constexpr std::string_view ErasingKeys[] = {"\x7f", "\x08", "\x1b[D", "\x1bOD"};
// One key each, which answer entry ignores and which passes a pause: the
// arrows but Left, function keys, Delete, Ctrl+Left, Shift+Right, Alt+x,
// Ctrl+C, Ctrl+Z, Ctrl+D, Ctrl+S, Ctrl+Q, Ctrl+O, Tab, and two UTF-8 characters.
constexpr std::string_view IgnoredKeys[] = {
    "\x1b[A", "\x1b[B", "\x1b[C", "\x1bOP", "\x1bOS", "\x1b[15~", "\x1b[24~", "\x1b[3~", "\x1b[1;5D", "\x1b[1;2C",
    "\x1bx",  "\x03",   "\x1a",   "\x04",   "\x13",   "\x11",     "\x0f",     "\t",      "\xc3\xa9",  "\xe2\x82\xac",
};
constexpr std::string_view Enter = "\r";
constexpr std::string_view BreakKey = "\x1c";

// Where the run waits for keys: at a pause, shown by its screen's heading
// and last line, or at a question, which allows some letters and keeps its
// points under an item.
struct InputPoint {
    std::string_view heading;
    std::string_view pauseLine;
    int section;
    char item;
    std::string_view letters;
    [[nodiscard]] bool isPause() const { return letters.empty(); }
};

InputPoint pause(std::string_view heading, std::string_view pauseLine) { return {heading, pauseLine, 0, NoItem, {}}; }
InputPoint question(int section, char item, std::string_view letters) { return {{}, {}, section, item, letters}; }

std::vector<InputPoint> inputPoints()
{
    std::vector<InputPoint> points{pause("KALMENTRO", "PRESS ANY KEY TO CONTINUE"),
                                   pause("INTRODUCTION:", "Press any key to continue")};
    for (const kit::Question& asked : kit::questionsOfARun()) {
        points.push_back(question(asked.section, asked.item, asked.letters));
    }
    points.push_back(pause("Analysis:", "Press any key to continue"));
    return points;
}

// Types at the program, keeping the line it must have made of the keys.
class Typist {
public:
    Typist(PtyChild& session, std::mt19937& random) : session_(session), random_(random) {}

    // Some keys of answer entry, Enter and Esc aside.
    void typeSomeKeys(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            switch (pick(8)) {
            case 0:
                keys_ += pickFrom(ErasingKeys);
                if (!line_.empty()) {
                    line_.pop_back();
                }
                break;
            case 1:
                keys_ += pickFrom(IgnoredKeys);
                break;
            default:
                type(TypedCharacters[pick(TypedCharacters.size())]);
                break;
            }
        }
    }

    // Usually the keys end with an answer the question allows, typed over
    // whatever came before it; sometimes the line is left as it is.
    std::string answer(std::string_view letters)
    {
        typeSomeKeys(pick(7));
        if (pick(40) == 0) {
            escape();
            typeSomeKeys(pick(3));
        }
        if (pick(3) != 0) {
            for (; !line_.empty(); line_.pop_back()) {
                keys_ += pickFrom(ErasingKeys);
            }
            typeText(std::string(pick(3), ' '));
            const char letter = letters[pick(letters.size())];
            type(pick(2) == 0 ? letter : static_cast<char>(letter - 'A' + 'a'));
            if (pick(4) == 0) {
                typeText(",x");
            }
        }
        keys_ += Enter;
        send();
        return std::exchange(line_, {});
    }

    void pressAnyKey()
    {
        switch (pick(4)) {
        case 0:
            keys_ += pickFrom(IgnoredKeys);
            break;
        case 1:
            keys_ += pickFrom(ErasingKeys);
            break;
        case 2:
            keys_ += Enter;
            break;
        default:
            keys_ += TypedCharacters[pick(TypedCharacters.size())];
            break;
        }
        send();
    }

    // Once the program has taken every key before it: the terminal throws
    // away what waits to be read or shown when the break key comes.
    void pressBreak(const InputPoint& point)
    {
        if (point.isPause()) {
            ASSERT_TRUE(session_.waitUntil([&] {
                const std::string text = session_.screen().text();
                return text.find(point.heading) != std::string::npos && text.find(point.pauseLine) != std::string::npos;
            })) << session_.screen().text();
            session_.type(BreakKey);
            session_.type(" "); // a pause ends once a key is taken
            return;
        }
        typeSomeKeys(pick(4));
        ASSERT_NO_FATAL_FAILURE(showMark());
        session_.type(BreakKey);
    }

    std::size_t pick(std::size_t count) { return random_() % count; }

private:
    template <std::size_t Count>
    std::string_view pickFrom(const std::string_view (&keys)[Count])
    {
        return keys[pick(Count)];
    }

    void type(char character)
    {
        keys_ += character;
        line_ += character;
    }

    void typeText(std::string_view text)
    {
        for (const char character : text) {
            type(character);
        }
    }

    // Types a mark no earlier key could have made and waits for it on the
    // screen: then every key before it has been taken.
    void showMark()
    {
        mark_ = "#" + std::to_string(++marks_);
        typeText(mark_);
        send();
        ASSERT_TRUE(session_.waitForText(mark_)) << session_.screen().text();
    }

    // A lone Esc, nothing typed after it until its wait is over and it has
    // erased the line.
    void escape()
    {
        ASSERT_NO_FATAL_FAILURE(showMark());
        session_.type("\x1b");
        ASSERT_TRUE(session_.waitUntil([&] { return session_.screen().text().find(mark_) == std::string::npos; }))
            << session_.screen().text();
        line_.clear();
    }

    void send()
    {
        session_.type(keys_);
        keys_.clear();
    }

    PtyChild& session_;
    std::mt19937& random_;
    std::string keys_;
    std::string line_;
    std::string mark_;
    int marks_ = 0;
};

float shownScore(const kit::Emulator& screen)
{
    const std::string row = screen.row(1);
    EXPECT_TRUE(row.starts_with(ScoreLabel) && row.ends_with(ScoreOutOf)) << screen.text();
    return row.starts_with(ScoreLabel) ? std::stof(row.substr(ScoreLabel.size())) : -1;
}

// One run: the title and introduction pauses, every question until its
// answer is allowed, the analysis pause; or a break at a random point.
void soakRun(std::mt19937& random)
{
    static const std::vector<InputPoint> points = inputPoints();
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForRawMode());
    Typist typist(session, random);

    const bool breaks = typist.pick(4) == 0;
    const std::size_t breakAt = typist.pick(points.size());
    float score = 0;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const InputPoint& point = points[index];
        if (breaks && index == breakAt) {
            ASSERT_NO_FATAL_FAILURE(typist.pressBreak(point));
            break;
        }
        if (point.isPause()) {
            typist.pressAnyKey();
            continue;
        }
        std::string field;
        do {
            field = answerField(typist.answer(point.letters));
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        } while (!isAllowed(field, point.letters));
        applyScoreRules(score, point.section, point.item, field);
    }

    ASSERT_EQ(session.waitForExit(), 0) << session.screen().text();
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
    EXPECT_TRUE(session.screen().cursorVisible());
    if (breaks) {
        EXPECT_EQ(session.screen().text().find(ScoreLabel), std::string::npos) << session.screen().text();
        return;
    }
    const float shown = shownScore(session.screen());
    EXPECT_GE(shown, 0);
    EXPECT_LE(shown, HighestScore);
    EXPECT_EQ(shown, score) << "the points of the answers meant";
}

class SoakTest : public ::testing::TestWithParam<int> {};

TEST_P(SoakTest, EveryRunEndsOnItsResultScreenOrAtItsBreakAndGivesTheTerminalBack)
{
    std::mt19937 random(Seed + static_cast<unsigned>(GetParam()));
    for (int run = 0; run < RunsPerBatch; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " of batch " + std::to_string(GetParam()));
        soakRun(random);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, SoakTest, ::testing::Range(0, Batches));

} // namespace
} // namespace kalmentro
