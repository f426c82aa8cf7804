#include "console/posix/posix_terminfo.h"

#include "console/posix/terminfo_entry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalmentro {

namespace {

constexpr std::size_t LongestTerminalName = 64;
// As much of a file as terminfo reads (its limit on an entry, and a byte):
// an entry must lie within it, and what follows is never read.
constexpr std::size_t LargestEntry = 32769;

bool isNameCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9') || character == '-' || character == '_' || character == '.'
        || character == '+';
}

// A path put together in a buffer of its own; one that would not fit is
// refused, never cut.
class BoundedPath {
public:
    bool append(std::string_view part)
    {
        if (part.size() >= path_.size() - length_) {
            return false;
        }
        std::copy(part.begin(), part.end(), path_.begin() + static_cast<std::ptrdiff_t>(length_));
        length_ += part.size();
        path_[length_] = '\0';
        return true;
    }

    [[nodiscard]] const char* c_str() const { return path_.data(); }

private:
    std::array<char, PATH_MAX> path_; // filled as far as length_, then a NUL
    std::size_t length_ = 0;
};

// Whether what is open is a file, which can hold an entry. A terminal, a FIFO
// or a directory in an entry's place is never read: a terminal's typed-ahead
// keys are the program's.
bool isEntryFile(int descriptor)
{
    struct stat status {};
#ifdef AT_EMPTY_PATH
    // glibc's fstat is this call with an empty path of the C library's own,
    // whose read-only page maps another 64 KiB of it: 60 KiB more peak
    // memory for the whole run. Our own empty path is on a page in use.
    const int result = ::fstatat(descriptor, "", &status, AT_EMPTY_PATH);
#else
    const int result = ::fstat(descriptor, &status);
#endif
    return result == 0 && S_ISREG(status.st_mode);
}

std::optional<TerminfoEntry> readEntry(const char* path)
{
    // Not blocking: a FIFO at the entry's place must not hold the program.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt; // not there, or not ours to read: the next place
    }
    if (!isEntryFile(descriptor)) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::array<unsigned char, LargestEntry> entry; // only what is read is used
    std::size_t size = 0;
    bool readFailed = false;
    while (size < entry.size()) {
        const ssize_t got = ::read(descriptor, entry.data() + size, entry.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            readFailed = got < 0; // the next place
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    // Only read from: a failed close loses nothing that was read.
    ::close(descriptor);
    if (readFailed) {
        return std::nullopt;
    }
    return parseTerminfoEntry(std::span(entry).first(size));
}

// Looks for one name in the directories it is given, in turn.
class EntrySearch {
public:
    explicit EntrySearch(std::string_view name) : name_(name)
    {
        constexpr std::string_view Digits = "0123456789abcdef";
        const auto first = static_cast<unsigned char>(name.front());
        code_ = {Digits[first >> 4], Digits[first & 0xf]};
    }

    // In `directory` followed by `under`; an empty directory is none.
    [[nodiscard]] std::optional<TerminfoEntry> in(std::string_view directory, std::string_view under = {}) const
    {
        if (directory.empty()) {
            return std::nullopt;
        }
        for (const std::string_view subdirectory : {name_.substr(0, 1), std::string_view(code_.data(), code_.size())}) {
            BoundedPath path;
            if (path.append(directory) && path.append(under) && path.append("/") && path.append(subdirectory)
                && path.append("/") && path.append(name_)) {
                if (auto found = readEntry(path.c_str())) {
                    return found;
                }
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] std::optional<TerminfoEntry> inAll(std::span<const std::string_view> directories) const
    {
        for (const std::string_view directory : directories) {
            if (auto found = in(directory)) {
                return found;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view name_;
    std::array<char, 2> code_{}; // the first letter's code in hexadecimal
};

} // namespace

bool isPlainTerminalName(std::string_view name)
{
    return !name.empty() && name.size() <= LongestTerminalName && name.front() != '.'
        && std::all_of(name.begin(), name.end(), isNameCharacter);
}

std::optional<TerminalCapabilities> findTerminfoEntry(std::string_view name, const TerminfoVariables& variables,
                                                      std::span<const std::string_view> systemDirectories)
{
    if (!isPlainTerminalName(name)) {
        return std::nullopt;
    }
    const EntrySearch search(name);
    std::optional<TerminfoEntry> found = search.in(variables.terminfo);
    if (!found) {
        found = search.in(variables.home, "/.terminfo");
    }
    for (std::string_view rest = variables.terminfoDirs; !found && !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        found = directory.empty() ? search.inAll(systemDirectories) : search.in(directory);
    }
    if (!found) {
        found = search.inAll(systemDirectories);
    }
    if (!found || !found->isScreen) {
        return std::nullopt;
    }
    return found->capabilities;
}

TerminalCapabilities readTerminfo(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    const auto variable = [](const char* variableName) {
        const char* value = std::getenv(variableName);
        return value == nullptr ? std::string_view{} : std::string_view(value);
    };
    const TerminfoVariables variables{
        .terminfo = variable("TERMINFO"),
        .home = variable("HOME"),
        .terminfoDirs = variable("TERMINFO_DIRS"),
    };
    return findTerminfoEntry(name, variables, SystemTerminfoDirectories).value_or(TerminalCapabilities{});
}

} // namespace kalmentro
