// Runs a command with a new pseudo-terminal as its controlling terminal and
// standard input, so that wine gives it a console; its standard output and
// error stay this process's. What the console shows on the terminal is read
// and dropped. Exits with the command's status.
//
//     in_pty COLUMNSxROWS COMMAND [ARGUMENT...]
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    winsize size{};
    if (argc < 3 || std::sscanf(argv[1], "%hux%hu", &size.ws_col, &size.ws_row) != 2) {
        std::fprintf(stderr, "usage: in_pty COLUMNSxROWS COMMAND [ARGUMENT...]\n");
        return 2;
    }
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return 2;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::close(slave);
        const std::vector<char*> arguments(argv + 2, argv + argc + 1);
        ::execvp(arguments[0], arguments.data());
        std::perror(arguments[0]);
        ::_exit(127);
    }
    ::close(slave);
    std::array<char, 4096> sink{};
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0 && ::read(master, sink.data(), sink.size()) <= 0) {
            ::usleep(100'000); // the other side is closed: only the exit is left to wait for
        }
    }
}
