#include "console/general_form.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kalmentro {

namespace {

constexpr int Precision = 6;  // "%g"'s significant digits
constexpr int LowestFixed = -4; // the smallest exponent written without one

// A non-negative whole number in base 1e9, lowest limb first: a float's
// exact value is a 24-bit integer times a power of two, so times 2 or 5
// (in tenths) is all it needs.
class BigWhole {
public:
    explicit BigWhole(std::uint32_t value) : limbs_{value % LimbBase, value / LimbBase} {}

    void multiply(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % LimbBase);
            carry = product / LimbBase;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    [[nodiscard]] std::string digits() const
    {
        std::string text;
        for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
            std::string part = std::to_string(*limb);
            if (!text.empty()) {
                part.insert(0, LimbDigits - part.size(), '0');
            }
            if (!text.empty() || *limb != 0) {
                text += part;
            }
        }
        return text.empty() ? "0" : text;
    }

private:
    static constexpr std::uint32_t LimbBase = 1'000'000'000;
    static constexpr std::size_t LimbDigits = 9;
    std::vector<std::uint32_t> limbs_;
};

// The digits of a positive finite float's exact value, and the power of ten
// of the first: 0.5 is {"5", -1}.
struct Decimal {
    std::string digits;
    int exponent;
};

Decimal exactDecimal(std::uint32_t mantissa, int binaryExponent)
{
    BigWhole whole(mantissa);
    int tens = 0;
    for (int i = 0; i < binaryExponent; ++i) {
        whole.multiply(2);
    }
    for (int i = binaryExponent; i < 0; ++i) { // m / 2^k is m * 5^k / 10^k
        whole.multiply(5);
        --tens;
    }
    std::string digits = whole.digits();
    const int exponent = static_cast<int>(digits.size()) - 1 + tens;
    return {std::move(digits), exponent};
}

// Rounds to Precision digits, half to even, as the C library rounds.
Decimal rounded(Decimal exact)
{
    std::string& digits = exact.digits;
    if (digits.size() <= static_cast<std::size_t>(Precision)) {
        digits.append(Precision - digits.size(), '0');
        return exact;
    }
    const char next = digits[Precision];
    const bool beyondHalf = digits.find_first_not_of('0', Precision + 1) != std::string::npos;
    const bool odd = (digits[Precision - 1] - '0') % 2 == 1;
    const bool up = next > '5' || (next == '5' && (beyondHalf || odd));
    digits.resize(Precision);
    if (up) {
        int at = Precision - 1;
        while (at >= 0 && digits[static_cast<std::size_t>(at)] == '9') {
            digits[static_cast<std::size_t>(at--)] = '0';
        }
        if (at < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exact.exponent;
        } else {
            ++digits[static_cast<std::size_t>(at)];
        }
    }
    return exact;
}

std::string withoutTrailingZeros(std::string text)
{
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

std::string written(const Decimal& decimal)
{
    const std::string& digits = decimal.digits;
    const int exponent = decimal.exponent;
    if (exponent >= LowestFixed && exponent < Precision) {
        if (exponent < 0) {
            return withoutTrailingZeros("0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits);
        }
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        return withoutTrailingZeros(digits.substr(0, whole) + "." + digits.substr(whole));
    }
    std::string power = std::to_string(exponent < 0 ? -exponent : exponent);
    if (power.size() < 2) {
        power.insert(0, "0");
    }
    return withoutTrailingZeros(digits.substr(0, 1) + "." + digits.substr(1)) + (exponent < 0 ? "e-" : "e+")
        + power;
}

} // namespace

std::string generalForm(float value)
{
    constexpr int MantissaBits = 23;
    constexpr std::uint32_t ExponentMask = 0xff;
    constexpr int ExponentBias = 127;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::string sign = (bits >> 31U) != 0 ? "-" : "";
    const std::uint32_t fraction = bits & ((1U << MantissaBits) - 1);
    const auto biased = static_cast<int>((bits >> MantissaBits) & ExponentMask);
    if (biased == static_cast<int>(ExponentMask)) {
        return sign + (fraction == 0 ? "inf" : "nan");
    }
    if (biased == 0 && fraction == 0) {
        return sign + "0";
    }
    // A normal float has the hidden leading one; a subnormal has the least exponent.
    const std::uint32_t mantissa = biased == 0 ? fraction : fraction | (1U << MantissaBits);
    const int binaryExponent = (biased == 0 ? 1 : biased) - ExponentBias - MantissaBits;
    return sign + written(rounded(exactDecimal(mantissa, binaryExponent)));
}

} // namespace kalmentro
