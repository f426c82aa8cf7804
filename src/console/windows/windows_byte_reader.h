#pragma once

namespace kalmentro {

// Standard input that is not a console (a pipe, a file, NUL), read one byte
// at a time and only when the run asks for one: bytes it does not need are
// left to whoever reads next.
class WindowsByteReader {
public:
    enum class Outcome {
        Byte,
        Ended,  // nothing more will come
        Failed, // the input cannot be read
        NotYet, // wait on readable(), or look again after LookAgainMs where it has none
    };
    struct Result {
        Outcome outcome;
        char byte = 0;
    };

    // How long a pipe with nothing in it is left before it is looked at again.
    static constexpr unsigned long LookAgainMs = 10;

    explicit WindowsByteReader(void* input);

    // The next byte if it can be had without waiting.
    Result read();
    // Set once read() has an answer; null when there is nothing to wait on.
    [[nodiscard]] void* readable() const;

private:
    enum class Way {
        Direct, // a file or NUL: a read answers at once
        Peek,   // a pipe: read only once it holds a byte
        Thread, // a pipe that cannot be peeked: a blocking read on a thread of its own
    };

    Result readDirectly();
    Result peekAndRead();
    Result readOnThread();

    void* input_;
    Way way_;
};

} // namespace kalmentro
