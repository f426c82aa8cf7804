#include "console/console.h"

#include "console/run_ended.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kalmentro {

namespace {

bool largeEnough(WindowSize size) { return size.columns >= ScreenColumns && size.rows >= ScreenRows; }

std::string enlargeMessage(WindowSize size)
{
    return "\x1b[H\x1b[2JPlease enlarge the window to 80 x 25 (it is " + std::to_string(size.columns) + " x "
        + std::to_string(size.rows) + " now).";
}

} // namespace

std::string listForm(float value)
{
    std::string text = (value < 0) ? "-" : " ";
    const double magnitude = value < 0 ? -static_cast<double>(value) : static_cast<double>(value);
    constexpr double ExactLimit = 1e15; // whole values below it print every digit
    if (magnitude < ExactLimit && magnitude == static_cast<double>(static_cast<long long>(magnitude))) {
        text += std::to_string(static_cast<long long>(magnitude));
    } else {
        // Never passed by the questionnaire. Not std::to_chars: its float
        // formatting would bring in libm and a large table.
        std::array<char, 32> digits{};
        const int length = std::snprintf(digits.data(), digits.size(), "%g", magnitude);
        text.append(digits.data(), static_cast<std::size_t>(std::max(length, 0)));
    }
    text += ' ';
    return text;
}

void printLines(Console& console, std::string_view text)
{
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        console.printLine(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

void printEmptyLines(Console& console, int count)
{
    for (int i = 0; i < count; ++i) {
        console.printLine();
    }
}

Console::~Console() { close(); }

void Console::open()
{
    terminal_.takeOver();
    taken_ = true;
    waitForLargeEnoughWindow();
    display_.open();
    displayOpen_ = true;
    flush();
}

void Console::close()
{
    if (!taken_) {
        return;
    }
    taken_ = false;
    if (displayOpen_) {
        displayOpen_ = false;
        display_.close();
        terminal_.write(display_.bytes()); // nothing more to do if it has gone
        display_.clearBytes();
    }
    terminal_.giveBack();
}

void Console::waitForLargeEnoughWindow()
{
    for (WindowSize size = terminal_.windowSize(); !largeEnough(size); size = terminal_.windowSize()) {
        if (!terminal_.write(enlargeMessage(size)) || terminal_.waitForSignal().kind == Input::Kind::HungUp) {
            throw RunEnded{};
        }
        takeBreakAndEndRequests();
        if (breakRequest_) {
            endOnBreak();
        }
        terminal_.takeResize(); // the size is read again after any signal
    }
}

void Console::redrawAfterResize()
{
    flush();
    if (!largeEnough(terminal_.windowSize())) {
        waitForLargeEnoughWindow();
    }
    // Terminals may reset the scrolling region on a resize: draw everything anew.
    redraw();
}

void Console::flush()
{
    const bool written = terminal_.write(display_.bytes());
    display_.clearBytes();
    if (!written) {
        throw RunEnded{}; // the terminal has gone away
    }
}

void Console::takeRequests()
{
    takeBreakAndEndRequests();
    if (!displayOpen_) {
        return;
    }
    if (terminal_.takeSuspend()) {
        suspend();
    }
    if (terminal_.takeContinue()) {
        // Stopped and continued by someone else: the shell may have had the terminal.
        terminal_.retake();
        redraw();
    }
    if (terminal_.takeResize()) {
        redrawAfterResize();
    }
}

void Console::suspend()
{
    display_.close();
    flush();
    terminal_.stop();
    terminal_.takeContinue();
    redraw();
}

void Console::redraw()
{
    display_.repaint();
    flush();
}

void Console::takeBreakAndEndRequests()
{
    if (terminal_.takeBreakRequest()) {
        breakRequest_ = true;
    }
    if (terminal_.endRequested()) {
        throw RunEnded{};
    }
}

void Console::endOnBreak()
{
    breakRequest_ = false;
    decoder_.clear();
    terminal_.discardInput();
    throw RunEnded{};
}

void Console::checkPoint()
{
    takeRequests();
    if (breakRequest_) {
        endOnBreak();
    }
}

void Console::clearScreen()
{
    display_.clear();
    flush();
}

void Console::setForeground(TextColor color) { display_.setColor(color); }

void Console::printItem(std::string_view item)
{
    checkPoint();
    if (item.empty()) {
        return;
    }
    if (!display_.screen().fits(static_cast<int>(item.size()))) {
        display_.lineEnd();
    }
    display_.print(item);
}

void Console::printText(std::string_view text)
{
    printItem(text);
    flush();
}

void Console::printLine()
{
    display_.lineEnd();
    flush();
}

void Console::printLine(std::string_view text)
{
    printItem(text);
    display_.lineEnd();
    flush();
}

void Console::printNumber(float value)
{
    printItem(listForm(value));
    flush();
}

Key Console::nextKey(BreakCheck breakCheck)
{
    for (;;) {
        takeRequests();
        if (breakCheck == BreakCheck::AtEveryPoll && breakRequest_) {
            endOnBreak();
        }
        if (auto key = decoder_.take()) {
            return *key;
        }
        const Input input = terminal_.read(decoder_.incomplete() ? std::optional{EscapeTimeout} : std::nullopt);
        switch (input.kind) {
        case Input::Kind::Byte:
            decoder_.feed(input.byte);
            break;
        case Input::Kind::TimedOut:
            decoder_.timeOut();
            break;
        case Input::Kind::Signal:
            break;
        case Input::Kind::Ended:
            if (!decoder_.incomplete()) {
                throw RunEnded{}; // every key before the end has been used
            }
            decoder_.timeOut();
            break;
        case Input::Kind::HungUp:
            throw RunEnded{};
        }
    }
}

void Console::waitForAnyKey()
{
    nextKey(BreakCheck::WhenKeyTaken);
    checkPoint();
}

std::string Console::readLine(std::string_view prompt)
{
    display_.print(prompt);
    display_.showCursor(true);
    flush();

    std::string line;
    for (;;) {
        const Key key = nextKey(BreakCheck::AtEveryPoll);
        switch (key.kind) {
        case Key::Kind::Character:
            if (line.size() < LineCapacity) {
                line += key.character;
                display_.print({&key.character, 1});
            }
            break;
        case Key::Kind::Backspace:
        case Key::Kind::Left:
            if (!line.empty()) {
                line.pop_back();
                display_.eraseBack();
            }
            break;
        case Key::Kind::Escape:
            while (!line.empty()) {
                line.pop_back();
                display_.eraseBack();
            }
            break;
        case Key::Kind::Enter:
            display_.showCursor(false);
            display_.lineEnd();
            flush();
            return line;
        case Key::Kind::Other:
            break;
        }
        flush();
    }
}

} // namespace kalmentro
