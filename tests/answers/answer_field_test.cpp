/*
 * Pins down how a typed line becomes an answer: answerField cuts out the first field and
 * upper-cases it, and isAllowed then compares it with single letters.
 */
#include "answers/answer_field.h"

#include <gtest/gtest.h>

namespace kalmentro {
namespace {

struct FieldCase {
    std::string_view typed;
    std::string_view field;
    bool allowed; // among A to E
};

TEST(AnswerFieldTest, CutsUpperCasesAndJudgesTheFirstField)
{
    // Leading blanks are dropped and a comma ends the field, but trailing blanks and quotes stay:
    // "  e , x" gives "E ", which is not allowed.
    const FieldCase cases[] = {
        {"b", "B", true},         {"B", "B", true},  {"  b", "B", true}, {"b ", "B ", false}, {"b,c", "B", true},
        {"bc", "BC", false},      {"", "", false},   {"   ", "", false}, {",b", "", false},   {"\"a\"", "\"A\"", false},
        {"  e , x", "E ", false}, {"z", "Z", false}, {"{", "{", false},
    };
    for (const FieldCase& c : cases) {
        const std::string field = answerField(c.typed);
        EXPECT_EQ(field, c.field) << "typed \"" << c.typed << "\"";
        EXPECT_EQ(isAllowed(field, "ABCDE"), c.allowed) << "typed \"" << c.typed << "\"";
    }
}

// The lower-case "a" fails here, so upper-casing has to happen before this check.
TEST(IsAllowedTest, IsExactEqualityWithOneOfTheLetters)
{
    EXPECT_TRUE(isAllowed("F", "ABCDEF"));
    EXPECT_FALSE(isAllowed("F", "ABCDE"));
    EXPECT_FALSE(isAllowed("AB", "ABCDE"));
    EXPECT_FALSE(isAllowed("", "ABCDE"));
    EXPECT_FALSE(isAllowed("a", "ABCDE"));
}

} // namespace
} // namespace kalmentro
