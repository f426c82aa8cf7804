/*
 * Runs the Node script as a child process, collects its whole standard output and parses it into
 * figures. The title bytes reach the script through a temporary file whose path is on the command
 * line. Parsing is strict: an unknown word, a malformed number or a wrong number of fields throws
 * instead of yielding a partial result. The parser needs no process, so it can be used on text
 * alone.
 */
#include "web_figures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace kalmentro::bench {

namespace {

// Keeps empty parts: "a,,b" gives three parts and an empty text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // For the last part end is npos, and substr cuts the oversized length down to what is
        // left.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

double numberFrom(const std::string& text)
{
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    // stod stops quietly at the first character it cannot use: "3ms" uses 1 of 3 characters and is
    // refused here.
    if (used != text.size()) {
        throw std::invalid_argument("not a number: " + text);
    }
    return value;
}

std::vector<double> valuesFrom(const std::string& text)
{
    std::vector<double> values;
    // Splitting an empty text would give one empty part, which stod rejects. An empty field has to
    // mean no values, as for a figure without a baseline.
    if (!text.empty()) {
        for (const std::string& part : split(text, ',')) {
            values.push_back(numberFrom(part));
        }
    }
    return values;
}

template <typename Kind>
Kind named(const std::map<std::string, Kind>& names, const std::string& name)
{
    const auto found = names.find(name);
    if (found == names.end()) {
        throw std::invalid_argument("unknown word: " + name);
    }
    return found->second;
}

// These words are the whole vocabulary: a judged kind or bound without an entry here cannot come
// from a script's line.
const std::map<std::string, Judged> JudgedNames{
    {"ratio", Judged::Ratio}, {"value", Judged::Value}, {"reported", Judged::Reported}};
const std::map<std::string, Bound> BoundNames{{"at-most", Bound::AtMost}, {"below", Bound::Below}};

// A file of the title bytes, removed when done with.
class TitleFile {
public:
    explicit TitleFile(std::string_view bytes)
    {
        // mkstemp fills in the X characters in place, so the array holds the real path only from
        // here on.
        const int descriptor = ::mkstemp(path_.data());
        if (descriptor < 0) {
            throw std::runtime_error("cannot make a file for the title bytes");
        }
        const bool written = ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(descriptor);
        // The destructor does not run when the constructor throws, so the file has to be removed
        // here.
        if (!written) {
            ::unlink(path_.data());
            throw std::runtime_error("cannot write the title bytes");
        }
    }
    // A copy would remove the file while the other object still names it.
    TitleFile(const TitleFile&) = delete;
    TitleFile& operator=(const TitleFile&) = delete;
    ~TitleFile() { ::unlink(path_.data()); }

    [[nodiscard]] std::string path() const { return path_.data(); }

private:
    std::array<char, 32> path_{"/tmp/kalmentro-title-XXXXXX"};
};

} // namespace

std::vector<Figure> parseFigures(std::string_view lines)
{
    constexpr std::size_t Fields = 8;
    std::vector<Figure> figures;
    for (const std::string& line : split(lines, '\n')) {
        // The newline after the last figure leaves an empty part behind it.
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> fields = split(line, '\t');
        // An empty last field still counts, provided its tab is there.
        if (fields.size() != Fields) {
            throw std::invalid_argument("not a figure: " + line);
        }
        Figure figure{fields[0],
                      fields[1],
                      fields[2],
                      {named(JudgedNames, fields[3]), named(BoundNames, fields[4]), numberFrom(fields[5])},
                      valuesFrom(fields[6]),
                      valuesFrom(fields[7])};
        // Rounds are compared by index, so a baseline must have one value for each of the
        // program's.
        if (figure.program.empty() || (!figure.baseline.empty() && figure.baseline.size() != figure.program.size())) {
            throw std::invalid_argument("no values, or not as many as the baseline's: " + line);
        }
        figures.push_back(std::move(figure));
    }
    return figures;
}

std::vector<Figure> measureWebFigures(int rounds, const std::string& pageFolder, std::string_view titleBytes)
{
    // Lives until the function returns, and so until pclose has waited for the script that reads
    // it.
    const TitleFile title(titleBytes);
    const std::string command = std::string("node '") + WEB_BENCH_SCRIPT + "' --rounds " + std::to_string(rounds)
        + " --page '" + pageFolder + "' --title '" + title.path() + "'";
    FILE* script = ::popen(command.c_str(), "r");
    if (script == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    std::array<char, 4096> chunk{};
    for (std::size_t count = 0; (count = std::fread(chunk.data(), 1, chunk.size(), script)) > 0;) {
        output.append(chunk.data(), count);
    }
    // The exit status is known only now. Output of a failed script is dropped, even if its lines
    // would parse.
    if (::pclose(script) != 0) {
        throw std::runtime_error("the web bench failed: " + command);
    }
    return parseFigures(output);
}

} // namespace kalmentro::bench
