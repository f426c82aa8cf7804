#pragma once

#include "console/terminal.h"
#include "script.h"

#include <string>
#include <string_view>

namespace kalmentro::bench {

// A terminal of 80x25 that hands out the given keys and records every write
// call and every key read, as the program's own code makes them.
class RecordingTerminal final : public Terminal {
public:
    explicit RecordingTerminal(std::string_view keys) : keys_(keys) {}

    void takeOver() override {}
    void giveBack() override {}
    bool write(std::string_view bytes) override;
    Input read(std::optional<std::chrono::milliseconds> timeout) override;
    Input waitForSignal() override { return {Input::Kind::HungUp}; }
    void discardInput() override {}
    [[nodiscard]] WindowSize windowSize() override { return {80, 25}; }
    bool takeBreakRequest() override { return false; }
    bool endRequested() override { return false; }
    bool takeResize() override { return false; }
    bool takeSuspend() override { return false; }
    bool takeContinue() override { return false; }
    void stop() override {}
    void retake() override {}

    [[nodiscard]] const Script& script() const { return script_; }
    [[nodiscard]] std::size_t keysLeft() const { return keys_.size() - nextKey_; }
    [[nodiscard]] bool askedPastTheKeys() const { return askedPastTheKeys_; }

private:
    std::string keys_;
    std::size_t nextKey_ = 0;
    bool askedPastTheKeys_ = false;
    Script script_;
};

} // namespace kalmentro::bench
