#pragma once

#include "console/key.h"
#include "console/screen.h"
#include "console/screen_change.h"

#include <optional>
#include <string_view>

namespace kalmentro {

struct WindowSize {
    int columns;
    int rows;
};

// What the terminal brings, the same on every platform.
struct Event {
    enum class Kind {
        Key,        // a key press, decoded
        Resized,    // the window's size may have changed: read it again
        Break,      // the break key
        Terminate,  // the system asks the program to end
        Continued,  // stopped and continued: the modes are taken again, the screen is to be redrawn
                    // (the window may have a new size that no Resized told)
        InputEnded, // the keyboard input has run out, after every key before it
        Lost,       // the terminal has gone away
    };
    Kind kind;
    Key key{Key::Kind::Other}; // for Key only
};

// The platform's side of the console: the keyboard as a stream of events,
// and a real screen made to match the console's model. Nothing else in the
// program touches the terminal.
class Terminal {
public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    virtual ~Terminal() = default;

    // Takes the keyboard (no echo, keys one at a time, the break key caught).
    // The model is what the real screen is made to show from now on.
    virtual void open(const Screen& model) = 0;
    // Gives back the keyboard and, if taken, the screen, with the cursor
    // visible on the model's output position. Does nothing the second time.
    virtual void close() = 0;

    // Waits for the next event.
    virtual Event next() = 0;
    // An event that has arrived without being typed (break, terminate,
    // continued, resized, lost), if there is one. Never waits and reads no
    // keys.
    virtual std::optional<Event> check() = 0;
    // Throws away every key typed and not yet taken.
    virtual void discardInput() = 0;

    [[nodiscard]] virtual WindowSize windowSize() = 0;

    // Makes the real screen show one change of the model.
    virtual void show(const ScreenChange& change) = 0;
    // Draws the whole model again on a screen whose state is unknown.
    virtual void redraw() = 0;
    // Puts one line of text alone on the real screen; the model is left as it is.
    virtual void showMessage(std::string_view text) = 0;
    // Puts what show, redraw and showMessage made on the real screen; false
    // when the terminal cannot take it any more.
    virtual bool flush() = 0;
};

} // namespace kalmentro
