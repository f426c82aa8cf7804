// The Windows console's pure pieces, run natively and under wine: what key
// records and control events become, the cell updates that make a console
// buffer show the model, and when the last screen waits for a key.
#include "console/windows/windows_cells.h"
#include "console/windows/windows_closing.h"
#include "console/windows/windows_keys.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

// --- key records and control events -----------------------------------------

constexpr std::uint16_t VkC = 'C';
constexpr std::uint16_t VkE = 'E';
constexpr std::uint16_t VkH = 'H';
constexpr std::uint16_t VkQ = 'Q';
constexpr std::uint16_t VkX = 'X';
constexpr std::uint16_t Vk2 = '2';
constexpr std::uint16_t VkOem7 = 0xde; // ' and " on a US layout, a dead key on many others
constexpr std::uint16_t VkDelete = 0x2e;
// Windows reports AltGr as right Alt and left Ctrl held together. A character typed with both must
// still count as typed, while Ctrl or Alt alone makes a chord, so the cases need the two bits at
// once.
constexpr std::uint32_t AltGr = keystate::RightAlt | keystate::LeftCtrl;

// Filled by position, so it depends on the order of KeyRecord's fields. The fourth field stays
// zero, which means no case here can depend on it.
KeyRecord down(std::uint16_t code, char16_t character, std::uint32_t state = 0, std::uint16_t repeat = 1)
{
    return {true, repeat, code, 0, character, state};
}

// Goes through down() for its defaults, so a release has no modifier state and a repeat count of
// 1.
KeyRecord up(std::uint16_t code, char16_t character)
{
    KeyRecord record = down(code, character);
    record.keyDown = false;
    return record;
}

struct TranslationCase {
    const char* name;
    // The alternative held picks the eventsOf overload. Control types are written as std::uint32_t
    // because the variant refuses a plain int as a narrowing conversion.
    std::variant<KeyRecord, std::uint32_t> input; // a key record, or a control event's type
    // One entry for each press, in order; empty where the input must give no event at all.
    std::vector<Event> expected;
};

Event key(Key::Kind kind) { return {Event::Kind::Key, Key{kind}}; }
Event character(char c) { return {Event::Kind::Key, Key{Key::Kind::Character, c}}; }
// Has to stand above the table: objects in one file are initialized in the order they are defined,
// and the table copies this one.
const Event other = key(Key::Kind::Other);

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits and
// underscores. Cases often come in pairs that differ in one input: VkOem7 without a character
// gives nothing as a dead key, but with Ctrl held it is the Other key.
const TranslationCase translationCases[] = {
    {"LetterIsItsCharacter", down('A', u'a'), {character('a')}},
    {"ShiftedLetter", down('A', u'A', keystate::Shift), {character('A')}},
    {"Digit", down('7', u'7'), {character('7')}},
    {"Space", down(0x20, u' '), {character(' ')}},
    {"PunctuationByItsCharacter", down(0xbf, u'/'), {character('/')}},
    {"KeyUpIsNothing", up('A', u'a'), {}},
    {"EnterKeyUpIsNothing", up(vk::Return, u'\r'), {}},
    {"Backspace", down(vk::Back, u'\b'), {key(Key::Kind::Backspace)}},
    {"CtrlBackspaceIsBackspace", down(vk::Back, 0x7f, keystate::LeftCtrl), {key(Key::Kind::Backspace)}},
    {"CtrlHIsBackspaceAsItsCodeIsOnATerminal", down(VkH, u'\b', keystate::LeftCtrl), {key(Key::Kind::Backspace)}},
    {"CtrlMIsEnter", down('M', u'\r', keystate::LeftCtrl), {key(Key::Kind::Enter)}},
    {"CtrlJIsEnter", down('J', u'\n', keystate::LeftCtrl), {key(Key::Kind::Enter)}},
    {"CtrlOpenBracketIsEscape", down(vk::Oem4, 0x1b, keystate::LeftCtrl), {key(Key::Kind::Escape)}},
    {"LeftArrow", down(vk::Left, 0, keystate::Enhanced), {key(Key::Kind::Left)}},
    {"NumpadLeftArrow", down(vk::Left, 0), {key(Key::Kind::Left)}},
    {"ShiftLeftIsNotLeft", down(vk::Left, 0, keystate::Enhanced | keystate::Shift), {other}},
    {"CtrlLeftIsNotLeft", down(vk::Left, 0, keystate::Enhanced | keystate::RightCtrl), {other}},
    {"RightArrowIsOther", down(vk::Right, 0, keystate::Enhanced), {other}},
    {"EscapeAtOnce", down(vk::Escape, 0x1b), {key(Key::Kind::Escape)}},
    {"EscapeWithoutItsCharacter", down(vk::Escape, 0), {key(Key::Kind::Escape)}},
    {"Enter", down(vk::Return, u'\r'), {key(Key::Kind::Enter)}},
    {"NumpadEnter", down(vk::Return, u'\r', keystate::Enhanced), {key(Key::Kind::Enter)}},
    {"CtrlEnterIsEnter", down(vk::Return, u'\n', keystate::LeftCtrl), {key(Key::Kind::Enter)}},
    {"CtrlCIsAnOrdinaryKey", down(VkC, 0x03, keystate::LeftCtrl), {other}},
    {"CtrlZIsAnOrdinaryKey", down('Z', 0x1a, keystate::RightCtrl), {other}},
    {"AltLetterIsOther", down(VkX, u'x', keystate::LeftAlt), {other}},
    {"AltEnterIsOther", down(vk::Return, u'\r', keystate::LeftAlt), {other}},
    {"AltBackspaceIsOther", down(vk::Back, u'\b', keystate::LeftAlt), {other}},
    {"AltGrTypesItsCharacter", down(VkQ, u'@', AltGr), {character('@')}},
    {"CtrlAltWithoutACharacterIsOther", down(VkQ, 0, AltGr), {other}},
    {"FunctionKey", down(vk::F1, 0), {other}},
    {"Delete", down(VkDelete, 0, keystate::Enhanced), {other}},
    {"Tab", down(vk::Tab, u'\t'), {other}},
    {"NonAsciiCharacterIsOneKey", down('E', u'\u00e9'), {other}},
    {"DeadKeyIsNothing", down(VkOem7, 0), {}},
    {"ShiftedDeadKeyIsNothing", down(VkOem7, 0, keystate::Shift), {}},
    {"CharacterAfterADeadKey", down(VkE, u'\u00e9'), {other}},
    {"CtrlDigitIsAKeyNotADeadKey", down(Vk2, 0, keystate::LeftCtrl), {other}},
    {"CtrlPunctuationIsAKey", down(VkOem7, 0, keystate::LeftCtrl), {other}},
    {"HighSurrogateWaitsForItsPair", down(vk::Packet, 0xd83d), {}},
    {"LowSurrogateIsTheKey", down(vk::Packet, 0xde00), {other}},
    {"PacketCarriesACharacter", down(vk::Packet, u'z'), {character('z')}},
    {"AltNumpadCharacterComesWithTheAltRelease", up(vk::Menu, u'A'), {character('A')}},
    {"AltNumpadEnterCode", up(vk::Menu, u'\r'), {key(Key::Kind::Enter)}},
    {"AltNumpadNonAsciiIsOneKey", up(vk::Menu, u'\u00e9'), {other}},
    {"AltReleaseWithoutACharacterIsNothing", up(vk::Menu, 0), {}},
    {"AltNumpadHighSurrogateWaitsForItsPair", up(vk::Menu, 0xd83d), {}},
    {"HeldKeyRepeats", down('A', u'a', 0, 3), {character('a'), character('a'), character('a')}},
    {"RepeatCountZeroIsOnce", down(vk::Return, u'\r', 0, 0), {key(Key::Kind::Enter)}},
    {"Shift", down(vk::Shift, 0, keystate::Shift), {}},
    {"LeftShift", down(vk::LeftShift, 0, keystate::Shift), {}},
    {"Ctrl", down(vk::Control, 0, keystate::LeftCtrl), {}},
    {"Alt", down(vk::Menu, 0, keystate::LeftAlt), {}},
    {"RightAlt", down(vk::RightMenu, 0, keystate::RightAlt), {}},
    {"WindowsKey", down(vk::LeftWindows, 0), {}},
    {"CapsLock", down(vk::Capital, 0), {}},
    {"NumLock", down(vk::NumLock, 0, keystate::Enhanced), {}},
    {"ScrollLock", down(vk::Scroll, 0), {}},
    {"InputMethodBusy", down(vk::ProcessKey, 0), {}},
    {"CtrlBreakAsAKeyIsNothing", down(vk::Cancel, 0, keystate::LeftCtrl | keystate::Enhanced), {}},
    {"CtrlBreakEventIsTheBreakKey", ctrlevent::Break, {{Event::Kind::Break}}},
    {"CtrlCEventIsTheBreak", ctrlevent::C, {{Event::Kind::Break}}},
    {"ConsoleClosedEndsTheRun", ctrlevent::Close, {{Event::Kind::Terminate}}},
    {"LogoffEndsTheRun", ctrlevent::Logoff, {{Event::Kind::Terminate}}},
    {"ShutdownEndsTheRun", ctrlevent::Shutdown, {{Event::Kind::Terminate}}},
    {"UnknownControlEventIsLeftToTheSystem", std::uint32_t{3}, {}},
    {"LargeControlEventIsLeftToTheSystem", std::uint32_t{0xffffffff}, {}},
};

// Spreads the count and key that keyPresses returns into separate events, so that a repeat can be
// compared with the table. A record with repeat 3 must give three equal events, one with repeat 0
// still one, and a count of 0 gives an empty list.
std::vector<Event> eventsOf(const KeyRecord& record)
{
    const KeyPresses presses = keyPresses(record);
    // The count must not be negative: the cast would turn it into an enormous size.
    return std::vector<Event>(static_cast<std::size_t>(presses.count), Event{Event::Kind::Key, presses.key});
}

// Gives one event or none. An empty list is how the table expresses a control event that the
// program leaves to the system.
std::vector<Event> eventsOf(std::uint32_t controlType)
{
    // Tests whether a kind came back at all, not the control type's own value, since Ctrl+C is
    // type 0 on Windows and must still give an event.
    if (const auto kind = controlEvent(controlType)) {
        return {Event{*kind}};
    }
    return {};
}

class TranslationTest : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(TranslationTest, GivesThePlatformsEvents)
{
    const TranslationCase& c = GetParam();
    // The generic lambda is instantiated for both alternatives, and overload resolution then
    // chooses the key or the control translation.
    const std::vector<Event> events = std::visit([](const auto& input) { return eventsOf(input); }, c.input);
    // Fatal, because the loop below indexes the expected list by the events' count and would read
    // past its end if the two differed.
    ASSERT_EQ(events.size(), c.expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, c.expected[i].kind) << "event " << i;
        // Compared for control events too, where both sides hold the default key.
        EXPECT_EQ(events[i].key, c.expected[i].key) << "event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TranslationTest, ::testing::ValuesIn(translationCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the end of the run ---------------------------------------------------

struct ClosingCase {
    const char* name;
    ClosingConsole console;
    bool waits;
};

// These short names fill the "how the run ended" place of the rows below; std::nullopt there
// stands for a run that went through to its end.
constexpr auto Break = Event::Kind::Break;
constexpr auto InputEnded = Event::Kind::InputEnded;
constexpr auto Lost = Event::Kind::Lost;
constexpr auto Terminate = Event::Kind::Terminate;

// Processes on the console, how the run ended, keyboard and screen the console's.
const ClosingCase closingCases[] = {
    {"AloneAfterTheWholeRunWaits", {1, std::nullopt, true, true}, true},
    {"FromAShellEndsAtOnce", {2, std::nullopt, true, true}, false},
    {"FromCmdEndsAtOnce", {3, std::nullopt, true, true}, false},
    {"NoConsoleEndsAtOnce", {0, std::nullopt, false, false}, false},
    {"AloneAfterTheBreakKeyEndsAtOnce", {1, Break, true, true}, false},
    {"FromAShellAfterTheBreakKeyEndsAtOnce", {2, Break, true, true}, false},
    {"AloneAfterTheEndOfInputEndsAtOnce", {1, InputEnded, false, true}, false},
    {"AloneWithKeysFromAPipeEndsAtOnce", {1, std::nullopt, false, true}, false},
    {"AloneWithTheScreenInAPipeEndsAtOnce", {1, std::nullopt, true, false}, false},
    {"AloneWithTheTerminalLostEndsAtOnce", {1, Lost, true, true}, false},
    {"AloneWhenTheSystemEndsItEndsAtOnce", {1, Terminate, true, true}, false},
};

class ClosingTest : public ::testing::TestWithParam<ClosingCase> {};

// One row waits: a single process, a run that reached its end, and both keyboard and screen on the
// console. Every other row breaks at least one of these; {1, std::nullopt, true, false} differs in
// the screen alone, so each condition is seen to matter.
TEST_P(ClosingTest, TheLastScreenWaitsForAKeyOnlyWhereTheWindowClosesWithTheProgram)
{
    EXPECT_EQ(waitsForAKey(GetParam().console), GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingTest, ::testing::ValuesIn(closingCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- cell updates -----------------------------------------------------------

// A console screen buffer of 80x25 cells, changed only as the updates say.
struct ConsoleCell {
    char character;
    std::uint16_t attribute;
    // Compares the attribute as well, so the right letter in the wrong colour is a failure.
    bool operator==(const ConsoleCell&) const = default;
};

// Stands in for the real buffer and changes nothing on its own: a cell that the updates forget
// keeps its old content, and the comparison with the model then finds it.
class SimulatedConsole {
public:
    explicit SimulatedConsole(ConsoleCell fill) { cells_.fill(fill); }

    // Scrolls come before areas because the areas are given in the rows as they stand after all
    // the scrolls. Text written on row 24 and then scrolled once is reported as row 23; written
    // before the scroll, it would end on row 22.
    void carryOut(const CellUpdates& updates, const Screen& model)
    {
        for (const CellUpdates::Scroll& scroll : updates.scrolls()) {
            // Runs from the top down, so each row is read before it is overwritten. The row below
            // the scroll area is not touched.
            for (int row = 1; row < ScrollAreaRows; ++row) {
                for (int column = 1; column <= ScreenColumns; ++column) {
                    at({row, column}) = at({row + 1, column});
                }
            }
            for (int column = 1; column <= ScreenColumns; ++column) {
                // Each scroll brings its own fill, since the colour in force may have changed
                // between two scrolls of the same flush.
                at({ScrollAreaRows, column}) = {' ', scroll.fill};
            }
        }
        for (const CellUpdates::Area& area : updates.areas()) {
            // Both ends of an area are included: {1, 1, 2, 3} is row 1, columns 2 and 3.
            for (int row = area.top; row <= area.bottom; ++row) {
                for (int column = area.left; column <= area.right; ++column) {
                    // An area holds no text. The characters and colours are those the model has at
                    // the flush, so several changes to one cell cost one write.
                    const Cell& cell = model.cell({row, column});
                    at({row, column}) = {cell.character, attributeOf(cell.color)};
                    ++cellsWritten_;
                }
            }
        }
    }

    [[nodiscard]] const ConsoleCell& cell(Position position) const { return cells_.at(indexOf(position)); }
    [[nodiscard]] int cellsWritten() const { return cellsWritten_; }

private:
    // Turns positions counted from 1 into a row-by-row index from 0: {1, 1} is 0 and {25, 80} is
    // 24 * 80 + 79 = 1999, the last cell. The column must be in range, as {1, 81} would give 80,
    // the first cell of row 2.
    static std::size_t indexOf(Position position)
    {
        return static_cast<std::size_t>((position.row - 1) * ScreenColumns + position.column - 1);
    }
    ConsoleCell& at(Position position) { return cells_.at(indexOf(position)); }

    std::array<ConsoleCell, static_cast<std::size_t>(ScreenRows) * ScreenColumns> cells_{};
    int cellsWritten_ = 0;
};

// Differs from a blank cell in both character and attribute, so a cell left unwritten can be told
// from one that was blanked.
constexpr ConsoleCell Found{'#', 0x1f}; // what another program left: white on blue

// The model changed as the console changes it, each change handed to the
// updates, and the simulated console brought up to date at each flush.
class Painting {
public:
    explicit Painting(Position start = {1, 1}, ConsoleCell found = Found) : model(start), console(found)
    {
        // Taking the console marks no cell as changed: what was found stays until something is
        // written over it.
        updates.show(model, {ScreenChange::Kind::Taken});
    }

    void clear()
    {
        model.clear();
        updates.show(model, {ScreenChange::Kind::Cleared});
    }
    void write(std::string_view text)
    {
        // Read before the model changes, because afterwards the cursor may have wrapped or
        // scrolled and no longer tells where the text began. lineEnd and eraseBack do the same.
        const Position from = model.position();
        model.write(text);
        updates.show(model, {ScreenChange::Kind::Written, from, text});
    }
    void lineEnd()
    {
        const Position from = model.position();
        model.lineEnd();
        updates.show(model, {ScreenChange::Kind::LineEnded, from});
    }
    void eraseBack()
    {
        const Position from = model.position();
        model.eraseBack();
        updates.show(model, {ScreenChange::Kind::ErasedBack, from});
    }
    void flush()
    {
        // The updates are emptied only after they are carried out. Cleared earlier, the changes
        // would be lost; kept, their scrolls would be repeated at the next flush.
        console.carryOut(updates, model);
        updates.clear();
    }

    // Every cell of the console as the model has it.
    void expectShown() const
    {
        for (int row = 1; row <= ScreenRows; ++row) {
            for (int column = 1; column <= ScreenColumns; ++column) {
                const Cell& cell = model.cell({row, column});
                // Stops at the first wrong cell instead of reporting up to 2000 of them. A fatal
                // assertion leaves just this function, so a caller that must stop as well has to
                // check for it.
                ASSERT_EQ(console.cell({row, column}), (ConsoleCell{cell.character, attributeOf(cell.color)}))
                    << "row " << row << ", column " << column;
            }
        }
    }

    // Open to the tests, which set the colour on it directly: a colour alone changes no cell, so
    // the updates need not hear of it.
    Screen model;
    CellUpdates updates;
    SimulatedConsole console;
};

TEST(CellUpdatesTest, TheColoursAreThePcPaletteOnBlack)
{
    EXPECT_EQ(attributeOf(TextColor::LightGrey), 0x07);
    EXPECT_EQ(attributeOf(TextColor::Yellow), 0x0e);
}

struct PaintingCase {
    const char* name;
    Position start;
    // Has to end with a flush, since the comparison that follows does not flush by itself.
    std::function<void(Painting&)> paint;
};

const PaintingCase paintingCases[] = {
    {"ClearedAndPrintedInBothColours",
     {1, 1},
     [](Painting& p) {
         p.clear();
         p.write("KALMENTRO");
         p.lineEnd();
         p.model.setColor(TextColor::Yellow);
         p.write("PRESS ANY KEY");
         p.lineEnd();
         p.flush();
     }},
    {"LinesScrolledOneFlushAtATime",
     {1, 1},
     [](Painting& p) {
         p.clear();
         // From row 1, 23 line ends reach row 24 and the other 17 scroll, each in a flush of its
         // own.
         for (int line = 0; line < 40; ++line) {
             p.write("line " + std::to_string(line));
             p.lineEnd();
             p.flush();
         }
     }},
    {"SeveralScrollsAndWritesInOneFlush",
     {1, 1},
     [](Painting& p) {
         p.clear();
         for (int line = 0; line < 30; ++line) {
             p.write(std::string(static_cast<std::size_t>(line % 7) + 1, static_cast<char>('a' + line % 26)));
             p.lineEnd();
         }
         p.flush();
     }},
    {"ScrolledInRowTakesTheColourInForce",
     {1, 1},
     [](Painting& p) {
         p.clear();
         p.flush();
         p.model.setColor(TextColor::Yellow);
         // The first 23 line ends bring the cursor to row 24 and the last 3 scroll, which leaves
         // three blank rows that must have the yellow attribute although nothing was written in
         // them.
         for (int line = 0; line < 26; ++line) {
             p.lineEnd();
         }
         p.flush();
     }},
    {"WrappedWriteFromRow24Scrolls",
     {24, 70},
     [](Painting& p) {
         // 11 characters fill row 24 from column 70, 80 fill the next row and 9 begin another. One
         // write thus scrolls twice, and its first 11 characters end on row 22.
         p.write(std::string(100, 'w'));
         p.flush();
     }},
    {"RowTwentyFiveStaysWhileRowsAboveScroll",
     {25, 1},
     [](Painting& p) {
         p.write(std::string(80, 'r') + "below"); // row 25 full: the rest goes to row 24, which scrolls
         p.lineEnd();
         p.write("last");
         p.flush();
     }},
    {"WrittenToColumn80AndErasedBackAcrossTheRow",
     {3, 75},
     [](Painting& p) {
         p.write("abcdef"); // the last character wraps to row 4
         // Flushed here so that the letters are already on the console, and the erasing has to
         // report its own cells to remove them.
         p.flush();
         p.eraseBack();
         p.eraseBack();
         p.flush();
     }},
    {"ErasedBackAtHomeBlanksTheCell",
     {1, 1},
     [](Painting& p) {
         p.clear();
         p.write("x");
         p.eraseBack();
         // The cursor is already at row 1, column 1, with nothing to its left to step back to.
         p.eraseBack();
         p.flush();
     }},
};

class CellPaintingTest : public ::testing::TestWithParam<PaintingCase> {};

TEST_P(CellPaintingTest, TheConsoleShowsTheModelInEveryCell)
{
    const PaintingCase& c = GetParam();
    // Where the model is not cleared first, the console starts as blank as the model.
    Painting painting(c.start, c.start == Position{1, 1} ? Found : ConsoleCell{' ', 0x07});
    c.paint(painting);
    painting.expectShown();
}

INSTANTIATE_TEST_SUITE_P(Table, CellPaintingTest, ::testing::ValuesIn(paintingCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CellUpdatesTest, OnlyTheCellsChangedAreWrittenAndTheRestIsLeftAsFound)
{
    Painting painting({5, 10});
    painting.write("answer");
    painting.flush();
    for (int column = 10; column < 16; ++column) {
        EXPECT_EQ(painting.console.cell({5, column}).character, "answer"[column - 10]);
    }
    // The cells on both sides and the one below catch an area that is too wide or too tall.
    EXPECT_EQ(painting.console.cell({5, 9}), Found);
    EXPECT_EQ(painting.console.cell({5, 16}), Found);
    EXPECT_EQ(painting.console.cell({6, 10}), Found);
}

// One call per area: a flush writes little, and one area for the whole screen.
TEST(CellUpdatesTest, EachFlushWritesOneAreaForEachRunOfChangedRows)
{
    Painting painting;
    painting.clear();
    // The order is top, bottom, left, right. All 25 rows have the same columns changed, so they
    // join into one area.
    EXPECT_EQ(painting.updates.areas(), (std::vector<CellUpdates::Area>{{1, 25, 1, 80}}));
    painting.flush();

    painting.write("x");
    EXPECT_EQ(painting.updates.areas(), (std::vector<CellUpdates::Area>{{1, 1, 1, 1}}));
    painting.flush();

    painting.write("ab");
    painting.lineEnd();
    painting.write("cd");
    // The flushed "x" left the cursor at column 2, so "ab" takes columns 2 to 3 of row 1 and "cd"
    // columns 1 to 2 of row 2. The rows are neighbours, but their columns differ, so they stay two
    // areas.
    EXPECT_EQ(painting.updates.areas(), (std::vector<CellUpdates::Area>{{1, 1, 2, 3}, {2, 2, 1, 2}}));
    EXPECT_TRUE(painting.updates.scrolls().empty());
}

TEST(CellUpdatesTest, AScrollMovesTheChangesUpWithTheirRow)
{
    Painting painting({24, 1});
    painting.write("moved");
    painting.lineEnd();
    // 0x07 is the light grey in force when the line ended.
    EXPECT_EQ(painting.updates.scrolls(), (std::vector<CellUpdates::Scroll>{{0x07}}));
    // The new row 24 is in no area: the scroll's fill already blanks it.
    EXPECT_EQ(painting.updates.areas(), (std::vector<CellUpdates::Area>{{23, 23, 1, 5}}));
}

TEST(CellUpdatesTest, ARedrawDropsTheScrollsAndWritesEveryCell)
{
    // The console starts with Found in every cell while the model is blank, so the two can agree
    // at the end only if the redraw reaches all rows, row 25 included.
    Painting painting({24, 1});
    painting.lineEnd();
    painting.updates.all();
    EXPECT_TRUE(painting.updates.scrolls().empty());
    painting.flush();
    painting.expectShown();
}

// Seeded runs of the console's changes, flushed at random points: after
// every flush the console shows the model in every cell.
TEST(CellUpdatesTest, RandomChangesAlwaysEndWithTheModelShown)
{
    for (unsigned seed = 1; seed <= 100; ++seed) {
        // The standard fixes the engine's sequence for a given seed, so the seed and step printed
        // on a failure lead back to the same run.
        std::mt19937 random(seed);
        Painting painting;
        // Needed first: the model starts blank and the console does not, and untouched cells would
        // otherwise differ.
        painting.clear();
        for (int step = 0; step < 300; ++step) {
            // The values 4 to 7 all fall to the default, so about half of the steps write text.
            switch (random() % 8) {
            case 0:
                painting.lineEnd();
                break;
            case 1:
                painting.eraseBack();
                break;
            case 2:
                painting.model.setColor(random() % 2 == 0 ? TextColor::Yellow : TextColor::LightGrey);
                break;
            case 3:
                // Keeps clears rare, about one in 160 steps, or two in a run; frequent ones would
                // wipe out the scrolled content under test.
                if (random() % 20 == 0) {
                    painting.clear();
                }
                break;
            default:
                // 0 to 89 characters, so both an empty write and one longer than a row occur. The
                // characters run from '!' to 'z' and leave out the space, so written text cannot
                // pass for a blank cell.
                painting.write(std::string(random() % 90, static_cast<char>('!' + random() % 90)));
                break;
            }
            if (random() % 3 == 0) {
                painting.flush();
                // Without this wrapper a failure inside expectShown would not end the loops, and
                // the later steps would report it again and again.
                ASSERT_NO_FATAL_FAILURE(painting.expectShown()) << "seed " << seed << ", step " << step;
            }
        }
    }
}

} // namespace
} // namespace kalmentro
