#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalmentro::kit {

// An sshd of its own on a free port of 127.0.0.1, for root alone, with host
// and user keys made for it in a private folder; stopped, and its folder
// removed, when it goes. Needs root and Debian's openssh-server.
class SshServer {
public:
    SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;
    ~SshServer();

    // Whether it has started and takes connections; why not, if not.
    [[nodiscard]] bool running() const { return !failure_; }
    [[nodiscard]] const std::string& failure() const { return *failure_; }

    // The words that run `remote` (a command's words) as root on the far
    // side, in a pseudo-terminal of its own, as `ssh -t host command` does.
    [[nodiscard]] std::vector<std::string> command(const std::vector<std::string>& remote) const;

private:
    bool start();

    std::filesystem::path directory_;
    int port_ = 0;
    pid_t server_ = -1;
    std::optional<std::string> failure_;
};

} // namespace kalmentro::kit
