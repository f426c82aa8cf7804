#pragma once

#include "console/display.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "console/text_color.h"

#include <string>
#include <string_view>

namespace kalmentro {

inline constexpr int LineCapacity = 255;

// The text screen and keyboard as the questionnaire sees them. Every
// operation's output is on the terminal when it returns. Ending the run
// early throws RunEnded; the destructor gives the terminal back on every path.
class Console {
public:
    explicit Console(Terminal& terminal) : terminal_(terminal) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    void open();
    void close();

    void clearScreen();
    void setForeground(TextColor color);
    void printText(std::string_view text);
    void printLine();
    void printLine(std::string_view text);
    void printNumber(float value);
    void waitForAnyKey();
    std::string readLine(std::string_view prompt);

    [[nodiscard]] const Screen& screen() const { return display_.screen(); }

private:
    enum class BreakCheck { AtEveryPoll, WhenKeyTaken };

    void checkPoint();
    void printItem(std::string_view item);
    Key nextKey(BreakCheck breakCheck);
    void takeRequests();
    void takeBreakAndEndRequests();
    [[noreturn]] void endOnBreak();
    void waitForLargeEnoughWindow();
    void redrawAfterResize();
    void redraw();
    void suspend();
    void flush();

    Terminal& terminal_;
    Display display_;
    KeyDecoder decoder_;
    bool breakRequest_ = false;
    bool taken_ = false;
    bool displayOpen_ = false;
};

// Prints each line of a text whose lines are separated by '\n'.
void printLines(Console& console, std::string_view text);
void printEmptyLines(Console& console, int count);

// The list form of a number: sign position, digits, one trailing blank.
std::string listForm(float value);

} // namespace kalmentro
