#include "console/console.h"

#include "console/general_form.h"
#include "console/run_ended.h"

namespace kalmentro {

namespace {

bool largeEnough(WindowSize size) { return size.columns >= ScreenColumns && size.rows >= ScreenRows; }

std::string enlargeMessage(WindowSize size)
{
    return "Please enlarge the window to 80 x 25 (it is " + std::to_string(size.columns) + " x "
        + std::to_string(size.rows) + " now).";
}

} // namespace

// 3 gives " 3 " and -3 gives "-3 ": the sign's place is filled either way.
std::string listForm(float value)
{
    std::string text = (value < 0) ? "-" : " ";
    const double magnitude = value < 0 ? -static_cast<double>(value) : static_cast<double>(value);
    constexpr double ExactLimit = 1e15; // whole values below it print every digit
    // The limit is tested first because converting a value outside the range of long long is
    // undefined.
    if (magnitude < ExactLimit && magnitude == static_cast<double>(static_cast<long long>(magnitude))) {
        text += std::to_string(static_cast<long long>(magnitude));
    } else {
        text += generalForm(static_cast<float>(magnitude)); // never passed by the questionnaire
    }
    text += ' ';
    return text;
}

// The newline separates and does not terminate: "a\n" prints "a" and then an empty line, and an
// empty text prints one empty line.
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

// Also runs after an explicit close(), so the terminal's close() may be called twice.
Console::~Console() { close(); }

void Console::open()
{
    terminal_.open(screen_);
    // Comes before the screen is shown as taken, so the first drawing already has room.
    waitForLargeEnoughWindow();
    terminal_.show({ScreenChange::Kind::Taken});
    flush();
}

void Console::close() { terminal_.close(); }

// A write cut short by the break key ends the run as the break does,
// throwing away the keys typed ahead.
void Console::flush()
{
    if (terminal_.flush()) {
        return;
    }
    if (const std::optional<Event> event = terminal_.check(); event && event->kind == Event::Kind::Break) {
        endOnBreak();
    }
    throw RunEnded{RunEnded::Reason::Lost};
}

// --- events and the break -------------------------------------------------

// The one break policy: at a pause the run ends with the next key taken;
// everywhere else at once, at the check point that sees the break.
void Console::onBreak(Activity activity)
{
    breakRequest_ = true;
    // At a pause only the flag is set and the wait goes on; waitForAnyKey() looks at the flag once
    // it has its key.
    if (activity != Activity::Pause) {
        endOnBreak();
    }
}

void Console::endOnBreak()
{
    breakRequest_ = false;
    // Keys typed before the break go too, both those held here and those still waiting in the
    // terminal.
    typeAhead_.clear();
    terminal_.discardInput();
    throw RunEnded{RunEnded::Reason::Break};
}

// Every event but a key and the break.
void Console::follow(const Event& event)
{
    switch (event.kind) {
    case Event::Kind::Terminate:
        throw RunEnded{RunEnded::Reason::Terminate};
    case Event::Kind::InputEnded:
        throw RunEnded{RunEnded::Reason::InputEnded};
    case Event::Kind::Lost:
        throw RunEnded{RunEnded::Reason::Lost};
    case Event::Kind::Resized:
    case Event::Kind::Continued:
        // Someone else may have had the screen meanwhile, and the window a
        // new size that nobody told the stopped process.
        followResize();
        return;
    case Event::Kind::Key:
    case Event::Kind::Break:
        return;
    }
}

void Console::checkPoint()
{
    // Takes events until none is pending. A break throws from within onBreak(), so follow() sees
    // only the others.
    while (const std::optional<Event> event = terminal_.check()) {
        if (event->kind == Event::Kind::Break) {
            onBreak(Activity::Printing);
        }
        follow(*event);
    }
}

Key Console::nextKey(Activity activity)
{
    for (;;) {
        if (!typeAhead_.empty()) {
            return typeAhead_.take();
        }
        const Event event = terminal_.next();
        if (event.kind == Event::Kind::Key) {
            return event.key;
        }
        if (event.kind == Event::Kind::Break) {
            onBreak(activity);
        }
        follow(event);
    }
}

void Console::waitForLargeEnoughWindow()
{
    for (WindowSize size = terminal_.windowSize(); !largeEnough(size); size = terminal_.windowSize()) {
        terminal_.showMessage(enlargeMessage(size));
        flush();
        // Keys typed meanwhile are the user's: kept for the next prompt or pause.
        const Event event = terminal_.next();
        if (event.kind == Event::Kind::Key) {
            typeAhead_.push(event.key);
        } else if (event.kind == Event::Kind::Break) {
            onBreak(Activity::WaitingForWindow);
        } else if (event.kind != Event::Kind::Resized && event.kind != Event::Kind::Continued) {
            follow(event);
        }
    }
}

void Console::followResize()
{
    if (!largeEnough(terminal_.windowSize())) {
        waitForLargeEnoughWindow();
    }
    // Terminals may reset the scrolling region on a resize: draw everything anew.
    redraw();
}

void Console::redraw()
{
    terminal_.redraw();
    flush();
}

// --- the model, shown -------------------------------------------------------

void Console::write(std::string_view text)
{
    const Position from = screen_.position();
    screen_.write(text);
    terminal_.show({ScreenChange::Kind::Written, from, text});
}

void Console::lineEnd()
{
    const Position from = screen_.position();
    screen_.lineEnd();
    terminal_.show({ScreenChange::Kind::LineEnded, from});
}

void Console::eraseBack()
{
    const Position from = screen_.position();
    screen_.eraseBack();
    terminal_.show({ScreenChange::Kind::ErasedBack, from});
}

void Console::showCursor(bool visible)
{
    screen_.showCursor(visible);
    terminal_.show({ScreenChange::Kind::Cursor});
}

// --- the operations ---------------------------------------------------------

void Console::clearScreen()
{
    screen_.clear();
    terminal_.show({ScreenChange::Kind::Cleared});
    flush();
}

// Changes the model alone: nothing on the screen looks different until text is written.
void Console::setForeground(TextColor color) { screen_.setColor(color); }

void Console::printItem(std::string_view item)
{
    // Comes before the test for empty text, so even an empty item notices a break or a resize.
    checkPoint();
    if (item.empty()) {
        return;
    }
    // An item too long for the rest of the row starts on a new one instead of being split at the
    // edge.
    if (!screen_.fits(static_cast<int>(item.size()))) {
        lineEnd();
    }
    write(item);
}

void Console::printText(std::string_view text)
{
    printItem(text);
    flush();
}

void Console::printLine()
{
    lineEnd();
    flush();
}

void Console::printLine(std::string_view text)
{
    printItem(text);
    lineEnd();
    flush();
}

void Console::printNumber(float value)
{
    printItem(listForm(value));
    flush();
}

void Console::waitForAnyKey()
{
    // Which key it was does not matter. One typed while the window was too small also ends the
    // pause.
    nextKey(Activity::Pause);
    if (breakRequest_) {
        endOnBreak(); // taking the key is the pause's check point
    }
}

std::string Console::readLine(std::string_view prompt)
{
    // Goes past printItem(), so there is no check point here either; events are met in nextKey()
    // below.
    write(prompt); // without the fit rule
    showCursor(true);
    flush();

    LineEditor editor;
    for (;;) {
        const LineEditor::Edit edit = editor.apply(nextKey(Activity::AnswerEntry));
        switch (edit.kind) {
        case LineEditor::Edit::Kind::None:
            // Nothing changed on the screen, so the flush after the switch is skipped.
            continue;
        case LineEditor::Edit::Kind::Append:
            write({&edit.character, 1});
            break;
        case LineEditor::Edit::Kind::Erase:
            // One edit can take back several characters, and each is erased and shown as its own
            // step.
            for (int i = 0; i < edit.count; ++i) {
                eraseBack();
            }
            break;
        case LineEditor::Edit::Kind::Finish:
            // The cursor is visible only during entry, and is hidden before the line end moves it.
            showCursor(false);
            lineEnd();
            flush();
            return editor.line();
        }
        flush();
    }
}

} // namespace kalmentro
