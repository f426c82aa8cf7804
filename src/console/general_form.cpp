#include "console/general_form.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kalmentro {

namespace {

constexpr int Precision = 6;    // "%g"'s significant digits
constexpr int LowestFixed = -4; // the smallest power of ten written without an exponent

// A float's exact value in decimal digits, most significant first, and the
// power of ten of the first: 0.5 is "5" and -1. It is a 24-bit integer times
// a power of two, so doubling it, or halving it as five times its tenth, is
// all the arithmetic there is; the smallest subnormal has 105 digits.
class ExactDecimal {
public:
    ExactDecimal(std::uint32_t mantissa, int binaryExponent)
    {
        for (; mantissa != 0; mantissa /= 10) {
            digits_[static_cast<std::size_t>(count_++)] = static_cast<std::uint8_t>(mantissa % 10);
        }
        for (int i = 0; i < binaryExponent; ++i) {
            multiply(2);
        }
        for (int i = binaryExponent; i < 0; ++i) {
            multiply(5);
            --tens_;
        }
    }

    // The first Precision digits, rounded half to even as the C library
    // rounds, into `into`; returns the power of ten of the first.
    int rounded(std::array<char, Precision>& into) const
    {
        int exponent = count_ - 1 + tens_;
        for (int i = 0; i < Precision; ++i) {
            into[static_cast<std::size_t>(i)] = static_cast<char>('0' + digit(i));
        }
        const int next = digit(Precision);
        bool beyondHalf = false;
        for (int i = Precision + 1; i < count_; ++i) {
            beyondHalf = beyondHalf || digit(i) != 0;
        }
        if (next > 5 || (next == 5 && (beyondHalf || digit(Precision - 1) % 2 == 1))) {
            int at = Precision - 1;
            for (; at >= 0 && into[static_cast<std::size_t>(at)] == '9'; --at) {
                into[static_cast<std::size_t>(at)] = '0';
            }
            if (at < 0) {
                into[0] = '1'; // 999999.5 is 1e+06: the zeros behind stay
                ++exponent;
            } else {
                ++into[static_cast<std::size_t>(at)];
            }
        }
        return exponent;
    }

private:
    void multiply(int factor)
    {
        int carry = 0;
        for (int i = 0; i < count_; ++i) {
            const int product = digits_[static_cast<std::size_t>(i)] * factor + carry;
            digits_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(product % 10);
            carry = product / 10;
        }
        if (carry != 0) {
            digits_[static_cast<std::size_t>(count_++)] = static_cast<std::uint8_t>(carry);
        }
    }

    // The i-th digit from the most significant, zero past the last.
    [[nodiscard]] int digit(int i) const { return i < count_ ? digits_[static_cast<std::size_t>(count_ - 1 - i)] : 0; }

    std::array<std::uint8_t, 128> digits_{}; // least significant first
    int count_ = 0;
    int tens_ = 0;
};

// The characters written so far: at most a sign, "0.000", six digits and
// "e-45".
class Written {
public:
    void put(char character) { text_[length_++] = character; }
    void put(std::string_view characters)
    {
        for (const char character : characters) {
            put(character);
        }
    }
    [[nodiscard]] std::string text() const { return {text_.data(), length_}; }

private:
    std::array<char, 16> text_{};
    std::size_t length_ = 0;
};

// The rounded digits with the point after the first (fixed: after the
// units, or behind "0." and zeros), less trailing zeros and a bare point.
void writeDigits(Written& written, const std::array<char, Precision>& digits, int exponent, bool fixed)
{
    const bool belowOne = fixed && exponent < 0;
    const int point = fixed && exponent > 0 ? exponent + 1 : 1;
    int used = Precision;
    while (used > point && digits[static_cast<std::size_t>(used - 1)] == '0') {
        --used;
    }
    if (belowOne) {
        written.put("0.");
        for (int zero = exponent + 1; zero < 0; ++zero) {
            written.put('0');
        }
    }
    for (int i = 0; i < used; ++i) {
        if (i == point && !belowOne) {
            written.put('.');
        }
        written.put(digits[static_cast<std::size_t>(i)]);
    }
}

// "e", the sign and at least two digits (a float's powers have at most two).
void writeExponent(Written& written, int exponent)
{
    const int power = exponent < 0 ? -exponent : exponent;
    written.put(exponent < 0 ? "e-" : "e+");
    written.put(static_cast<char>('0' + power / 10));
    written.put(static_cast<char>('0' + power % 10));
}

} // namespace

std::string generalForm(float value)
{
    constexpr int MantissaBits = 23;
    constexpr std::uint32_t ExponentMask = 0xff;
    constexpr int ExponentBias = 127;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Written written;
    if ((bits >> 31U) != 0) {
        written.put('-');
    }
    const std::uint32_t fraction = bits & ((1U << MantissaBits) - 1);
    const auto biased = static_cast<int>((bits >> MantissaBits) & ExponentMask);
    if (biased == static_cast<int>(ExponentMask)) {
        written.put(fraction == 0 ? "inf" : "nan");
        return written.text();
    }
    if (biased == 0 && fraction == 0) {
        written.put('0');
        return written.text();
    }
    // A normal float has the hidden leading one; a subnormal, the least exponent.
    const std::uint32_t mantissa = biased == 0 ? fraction : fraction | (1U << MantissaBits);
    const int binaryExponent = (biased == 0 ? 1 : biased) - ExponentBias - MantissaBits;
    std::array<char, Precision> digits{};
    const int exponent = ExactDecimal(mantissa, binaryExponent).rounded(digits);
    const bool fixed = exponent >= LowestFixed && exponent < Precision;
    writeDigits(written, digits, exponent, fixed);
    if (!fixed) {
        writeExponent(written, exponent);
    }
    return written.text();
}

} // namespace kalmentro
