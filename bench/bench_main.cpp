// Measures kalmentro against the least a program could do for the same
// screens and keys, and prints one table. `--rounds N` sets the rounds of
// each figure (the quick ones take more), `--web FOLDER` adds the web page's
// figures, measured in headless chromium; a budget is judged from
// JudgedRounds rounds on, and a missed one fails the run.
#include "figures.h"
#include "web_figures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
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

struct Options {
    int rounds = JudgedRounds;
    std::string webPage; // the web page's folder, for its figures; none when empty
};

std::optional<Options> optionsFrom(int argc, char** argv)
{
    Options options;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view name = argv[index];
        if (name == "--rounds") {
            options.rounds = std::atoi(argv[index + 1]);
        } else if (name == "--web") {
            options.webPage = argv[index + 1];
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.rounds <= 0) {
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = optionsFrom(argc, argv);
    if (!options) {
        std::fputs("usage: kalmentro_bench [--rounds N] [--web PAGE-FOLDER]\n", stderr);
        return 2;
    }
    // The children's terminal: the curses baseline looks its sequences up by
    // this name, wherever the bench runs.
    ::setenv("TERM", "xterm", 1);
    try {
        Measured measured = measureFigures(options->rounds, {KALMENTRO_BINARY, REPLAY_BASELINE, CURSES_BASELINE});
        if (!options->webPage.empty()) {
            for (Figure& figure : measureWebFigures(options->rounds, options->webPage, measured.titleBytes)) {
                measured.figures.push_back(std::move(figure));
            }
        }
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
