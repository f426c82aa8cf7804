#pragma once

#include "console/key.h"
#include "console/key_queue.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/text_color.h"

#include <string>
#include <string_view>

namespace kalmentro {

// The text screen and keyboard as the questionnaire sees them. Every
// operation changes the screen model and has the terminal show the change
// before it returns. Ending the run early throws RunEnded; the destructor
// gives the terminal back on every path.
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

    [[nodiscard]] const Screen& screen() const { return screen_; }

private:
    // What the console is doing when an event comes: it decides what a
    // break does.
    enum class Activity { Printing, AnswerEntry, Pause, WaitingForWindow };

    void checkPoint();
    void printItem(std::string_view item);
    Key nextKey(Activity activity);
    void onBreak(Activity activity);
    [[noreturn]] void endOnBreak();
    void follow(const Event& event);
    void waitForLargeEnoughWindow();
    void followResize();
    void redraw();

    // Model changes, each shown on the terminal.
    void write(std::string_view text);
    void lineEnd();
    void eraseBack();
    void showCursor(bool visible);
    void flush();

    Terminal& terminal_;
    Screen screen_;
    bool breakRequest_ = false;
    KeyQueue typeAhead_; // keys that came while the window was too small
};

// Prints each line of a text whose lines are separated by '\n'.
void printLines(Console& console, std::string_view text);
void printEmptyLines(Console& console, int count);

// The list form of a number: sign position, digits, one trailing blank.
std::string listForm(float value);

} // namespace kalmentro
