#include "console/general_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace kalmentro {
namespace {

std::string cLibraryForm(float value)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%g", static_cast<double>(value));
    return text.data();
}

float fromBits(std::uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The edges of "%g": each side of the exponent form, rounding that carries
// into a new digit, exact ties (half to even), subnormals, the extremes.
TEST(GeneralFormTest, WritesTheEdgesAsTheCLibraryDoes)
{
    const std::pair<float, std::string_view> cases[] = {
        {0.5F, "0.5"},
        {0.1F, "0.1"},
        {1e-4F, "0.0001"},
        {9.99999e-5F, "9.99999e-05"},
        {123456.0F, "123456"},
        {999999.5F, "1e+06"},
        {1234565.0F, "1.23456e+06"}, // a tie, to the even digit
        {1234575.0F, "1.23458e+06"},
        {1e15F, "1e+15"},
        {std::numeric_limits<float>::max(), "3.40282e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
        {-2.5F, "-2.5"},
        {-0.0F, "-0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(generalForm(value), expected) << expected;
        EXPECT_EQ(generalForm(value), cLibraryForm(value)) << expected;
    }
}

// Every float of a spread of bit patterns, all exponents and many mantissas,
// negative ones and NaNs too.
TEST(GeneralFormTest, AgreesWithTheCLibraryAcrossTheFloats)
{
    constexpr std::uint32_t Step = 4099; // a prime: every exponent and low bits of every kind
    for (std::uint64_t bits = 0; bits <= 0xffffffffU; bits += Step) {
        const float value = fromBits(static_cast<std::uint32_t>(bits));
        ASSERT_EQ(generalForm(value), cLibraryForm(value)) << "bits " << bits;
    }
}

} // namespace
} // namespace kalmentro
