#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace kalmentro {

// Every change made to the terminal pushes the step that undoes it; the
// steps are undone newest first, all of them at the latest when the guard
// goes. Nothing to undo: nothing was taken.
class UndoSteps {
public:
    UndoSteps() = default;
    UndoSteps(const UndoSteps&) = delete;
    UndoSteps& operator=(const UndoSteps&) = delete;
    ~UndoSteps() { undoAll(); }

    void push(std::function<void()> step) { steps_.push_back(std::move(step)); }

    // Undoes the steps pushed after the first `kept`, newest first.
    void undoTo(std::size_t kept)
    {
        while (steps_.size() > kept) {
            const std::function<void()> step = std::move(steps_.back());
            steps_.pop_back();
            step();
        }
    }
    void undoAll() { undoTo(0); }

    [[nodiscard]] std::size_t size() const { return steps_.size(); }
    [[nodiscard]] bool empty() const { return steps_.empty(); }

private:
    std::vector<std::function<void()>> steps_;
};

} // namespace kalmentro
