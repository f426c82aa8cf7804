// Measures kalmentro against the least a program could do for the same
// screens and keys, and prints one table. `--rounds N` sets the rounds of
// each figure (the quick ones take more); a budget is judged from
// JudgedRounds rounds on, and a missed one fails the run.
#include "figures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/utsname.h>
#include <thread>

namespace {

using namespace kalmentro::bench;

std::string machine()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string model = "an unknown processor";
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname system{};
    ::uname(&system);
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores, " + system.sysname + " "
        + system.release;
}

int roundsFrom(int argc, char** argv)
{
    if (argc == 1) {
        return JudgedRounds;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--rounds") {
        const int rounds = std::atoi(argv[2]);
        if (rounds > 0) {
            return rounds;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = roundsFrom(argc, argv);
    if (rounds == 0) {
        std::fputs("usage: kalmentro_bench [--rounds N]\n", stderr);
        return 2;
    }
    // The children's terminal: the curses baseline looks its sequences up by this name.
    ::setenv("TERM", "xterm", 1);
    try {
        const Measured measured = measureFigures(rounds, {KALMENTRO_BINARY, REPLAY_BASELINE, CURSES_BASELINE});
        std::printf("Measured on %s\n\n%s\nThe result screen of every complete run: %s\n", machine().c_str(),
                    table(measured.figures).c_str(), measured.resultLine.c_str());
        const bool allMet = std::all_of(measured.figures.begin(), measured.figures.end(),
                                        [](const Figure& figure) { return !judged(figure) || met(figure); });
        return allMet ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kalmentro_bench: %s\n", failure.what());
        return 1;
    }
}
