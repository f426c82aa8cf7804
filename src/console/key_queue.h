#pragma once

#include "console/key.h"

#include <cstddef>
#include <vector>

namespace kalmentro {

// Keys in the order they came, taken oldest first. The queue is short and
// runs empty between keys, so a vector read from its front, emptied once
// read to its end, does: a deque's code costs the web page's wasm about
// two kilobytes more.
class KeyQueue {
public:
    void push(Key key) { keys_.push_back(key); }

    [[nodiscard]] bool empty() const { return next_ == keys_.size(); }

    // The oldest key, out of the queue; only when the queue is not empty.
    Key take()
    {
        const Key key = keys_[next_++];
        if (empty()) {
            clear();
        }
        return key;
    }

    void clear()
    {
        keys_.clear();
        next_ = 0;
    }

private:
    std::vector<Key> keys_;
    std::size_t next_ = 0; // the oldest key not yet taken
};

} // namespace kalmentro
