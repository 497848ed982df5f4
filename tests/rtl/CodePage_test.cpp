/*
 * Checks UTF-8 validation on well-formed and malformed sequences, and the conversion from
 * Windows-1252, whose results are fed back to the validator.
 */
#include "rtl/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using namespace rtl;

TEST(CodePage, Utf8Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"Caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},          // euro sign
        {"\xF0\x9F\x98\x80", true},      // U+1F600
        {"Caf\xE9", false},              // Latin-1 e acute
        {"\xC3", false},                 // cut short
        {"\xC0\xAF", false},             // overlong
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\x80", false},                 // lone continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// The bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1: 0x80 becomes U+20AC and 0x9F
// becomes U+0178. 0x81 has no printable character and is passed on as the control code U+0081.
TEST(CodePage, Windows1252ToUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x9F", "\xC5\xB8"},
        {"\x81", "\xC2\x81"},
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Windows1252ToUtf8(c.in), c.out) << c.in;
        EXPECT_TRUE(IsValidUtf8(Windows1252ToUtf8(c.in)));
    }
}
