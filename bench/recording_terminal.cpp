#include "recording_terminal.h"

namespace kalmentro::bench {

bool RecordingTerminal::write(std::string_view bytes)
{
    // The real terminal makes no system call for nothing.
    if (!bytes.empty()) {
        script_.steps.push_back({Step::Kind::Write, std::string(bytes)});
    }
    return true;
}

Input RecordingTerminal::read(std::optional<std::chrono::milliseconds> /*timeout*/)
{
    if (nextKey_ == keys_.size()) {
        askedPastTheKeys_ = true;
        return {Input::Kind::Ended};
    }
    script_.steps.push_back({Step::Kind::ReadKey, {}});
    return {Input::Kind::Byte, keys_[nextKey_++]};
}

} // namespace kalmentro::bench
