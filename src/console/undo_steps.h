#pragma once

#include <cstddef>
#include <vector>

namespace kalmentro {

// Every change made to the terminal pushes the owner's function that undoes
// it; the steps are undone newest first, all of them at the latest when the
// guard goes. Nothing to undo: nothing was taken.
template <typename Owner>
class UndoSteps {
public:
    using Step = void (Owner::*)();

    explicit UndoSteps(Owner& owner) : owner_(owner) {}
    UndoSteps(const UndoSteps&) = delete;
    UndoSteps& operator=(const UndoSteps&) = delete;
    ~UndoSteps() { undoAll(); }

    void push(Step step) { steps_.push_back(step); }

    // Undoes the steps pushed after the first `kept`, newest first.
    void undoTo(std::size_t kept)
    {
        while (steps_.size() > kept) {
            const Step step = steps_.back();
            steps_.pop_back();
            (owner_.*step)();
        }
    }
    void undoAll() { undoTo(0); }

    [[nodiscard]] std::size_t size() const { return steps_.size(); }

private:
    Owner& owner_;
    std::vector<Step> steps_;
};

} // namespace kalmentro
