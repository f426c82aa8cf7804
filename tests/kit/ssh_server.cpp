#include "kit/ssh_server.h"

#include "kit/pty_child.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kalmentro::kit {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// sshd's own, for its unprivileged child; left in place, as the system's
// sshd has it, since another test's may still need it.
constexpr const char* RunDirectory = "/run/sshd";

// A word for the far side's shell, which reads ssh's command line.
std::string quoted(const std::string& word)
{
    std::string text = "'";
    for (const char character : word) {
        text += character == '\'' ? std::string(R"('\'')") : std::string(1, character);
    }
    text += '\'';
    return text;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on now: the system's choice for a socket bound to 0.
int freePort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    int port = 0;
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    ::close(socket);
    return port;
}

bool takesConnections(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

bool run(const std::string& commandLine) { return std::system(commandLine.c_str()) == 0; }

} // namespace

SshServer::SshServer()
{
    if (!start()) {
        failure_ = failure_.value_or("cannot start sshd");
    }
}

bool SshServer::start()
{
    if (::geteuid() != 0 || !fs::exists("/usr/sbin/sshd")) {
        failure_ = "needs root and /usr/sbin/sshd (openssh-server)";
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / "kalmentro-sshd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    directory_ = pattern;
    const std::string folder = quoted(directory_.string());
    if (!run("ssh-keygen -q -t ed25519 -N '' -f " + folder + "/host && ssh-keygen -q -t ed25519 -N '' -f " + folder
             + "/user && cp " + folder + "/user.pub " + folder + "/authorized_keys")) {
        failure_ = "cannot make the keys";
        return false;
    }
    port_ = freePort();
    // The folder is under /tmp, which anyone may write to: no strict modes.
    std::ofstream(directory_ / "sshd_config") << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
                                              << "HostKey " << (directory_ / "host").string() << "\n"
                                              << "AuthorizedKeysFile " << (directory_ / "authorized_keys").string()
                                              << "\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                                              << "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                              << "PidFile " << (directory_ / "pid").string() << "\n";
    fs::create_directory(RunDirectory);
    // It goes into the background once it listens, and says where in its pid file.
    if (!run("/usr/sbin/sshd -f " + folder + "/sshd_config -E " + folder + "/log")) {
        failure_ = "sshd did not start";
        return false;
    }
    for (const auto giveUpAt = Clock::now() + Patience; Clock::now() < giveUpAt; std::this_thread::sleep_for(10ms)) {
        if (std::ifstream pid(directory_ / "pid"); pid >> server_ && takesConnections(port_)) {
            return true;
        }
    }
    failure_ = "sshd takes no connections";
    return false;
}

// Once sshd has gone: it takes its pid file away as it ends.
SshServer::~SshServer()
{
    if (server_ > 0 && ::kill(server_, SIGTERM) == 0) {
        const auto giveUpAt = Clock::now() + Patience;
        while (fs::exists(directory_ / "pid") && Clock::now() < giveUpAt) {
            std::this_thread::sleep_for(10ms);
        }
    }
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

std::vector<std::string> SshServer::command(const std::vector<std::string>& remote) const
{
    std::string line;
    for (const std::string& word : remote) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quoted(word);
    }
    // No configuration of the user's, no known hosts, no questions.
    return {"ssh",
            "-t",
            "-F",
            "/dev/null",
            "-i",
            (directory_ / "user").string(),
            "-p",
            std::to_string(port_),
            "-o",
            "StrictHostKeyChecking=no",
            "-o",
            "UserKnownHostsFile=/dev/null",
            "-o",
            "BatchMode=yes",
            "-o",
            "LogLevel=ERROR",
            "root@127.0.0.1",
            line};
}

} // namespace kalmentro::kit
