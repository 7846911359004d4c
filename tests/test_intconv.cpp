// StrToInt: blanks and one sign, decimal or hexadecimal digits, nothing after, signed 32-bit range.
#include "Exceptions.h"
#include "IntConv.h"

#include <gtest/gtest.h>

namespace {

// Accepted: leading blanks, one sign, '$', 'x', 'X', "0x" or "0X" before hexadecimal digits, and
// any number of leading zeros. INT_MIN is written as -2147483647 - 1 because the literal
// 2147483648 does not fit in int. "-0x80000000" reaches INT_MIN through the sign.
TEST(IntConv, TextsThatConvert) {
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {"0", 0},          {"1", 1},           {"2", 2},           {"007", 7},
        {"  42", 42},      {"+5", 5},          {"-5", -5},         {" -12", -12},
        {"$1F", 31},       {"$ff", 255},       {"x10", 16},        {"X10", 16},
        {"0x1f", 31},      {"0X1F", 31},       {"-$10", -16},      {"+0x10", 16},
        {"2147483647", 2147483647},            {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},             {"-0x80000000", -2147483647 - 1},
        {"00000000000000000000001", 1},
    };
    for (const auto& c : cases) {
        int value = -99;
        EXPECT_TRUE(TryStrToInt(c.text, value)) << "'" << c.text << "' should convert";
        EXPECT_EQ(value, c.expected) << "'" << c.text << "'";
        EXPECT_EQ(StrToInt(c.text), c.expected) << "'" << c.text << "'";
    }
}

// Rejected: a trailing blank, newline or NUL, a leading tab, a sign after '$', "00x1", and values
// outside the signed 32-bit range, hexadecimal ones included, so "$80000000" fails. A failed
// TryStrToInt leaves its sentinel 1234 unchanged, and StrToInt throws EConvertError.
TEST(IntConv, TextsThatDoNotConvert) {
    const std::string cases[] = {
        "",         " ",          "1 ",        "+",          "-",         "+-1",
        "--1",      "1.0",        "1e3",       "$",          "x",         "0x",
        "0x1G",     "$-1",        "12abc",     "\t1",        "2147483648", "-2147483649",
        "$80000000", "0xFFFFFFFF", "99999999999999999999", "1\n", std::string("1\0", 2), "00x1",
    };
    for (const std::string& text : cases) {
        int value = 1234;
        EXPECT_FALSE(TryStrToInt(text, value)) << "'" << text << "' should not convert";
        EXPECT_EQ(value, 1234) << "a failed conversion must leave the value alone";
        EXPECT_THROW(StrToInt(text), EConvertError) << "'" << text << "'";
    }
}

// The message puts the text in single quotes, even when the text is empty or ends in a blank.
TEST(IntConv, MessageQuotesTheText) {
    const struct {
        std::string text, message;
    } cases[] = {
        {"", "'' is not a valid integer value"},
        {"1 ", "'1 ' is not a valid integer value"},
        {"abc", "'abc' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "'" << c.text << "' converted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
