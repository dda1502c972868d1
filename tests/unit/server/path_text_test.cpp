// Percent-decoding, code checks and log escaping of untrusted request text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "server/path_text.hpp"

namespace server {
namespace {

TEST(DecodePathSegment, DecodesEscapesOnceAndRejectsBrokenOnes) {
    struct Case {
        std::string raw;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"qk318", "qk318"},
        {"%E6%BD%AE%E6%B1%90%E6%A0%A1%E5%87%86", "潮汐校准"},
        {"%e6%bd%ae", "\xE6\xBD\xAE"},  // lower-case hex
        {"a+b", "a+b"},                 // a plus stays a plus in a path
        {"a%20b", "a b"},
        {"%252F", "%2F"},  // decoded exactly once
        {"%2F..%2F", "/../"},
        {"%00", std::string(1, '\0')},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"abc%", std::nullopt},
        {"%G0", std::nullopt},
        {"%0g", std::nullopt},
        {"%%41", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePathSegment(c.raw), c.decoded) << c.raw;
}

TEST(IsValidCode, AcceptsTextAndRejectsControlBytesBadUtf8AndOversize) {
    struct Case {
        std::string code;
        bool valid;
    };
    const Case cases[] = {
        {"qk318", true},
        {"潮汐校准", true},
        {" spaced code ", true},
        {"a/b", true},  // a code is never a path, so a slash is just text
        {"🚀", true},
        {std::string(kMaxCodeCharacters, 'x'), true},
        {std::string(kMaxCodeCharacters + 1, 'x'), false},  // more than the game's field takes
        {[] {
             std::string s;
             for (std::size_t i = 0; i < kMaxCodeCharacters; ++i) s += "🚀";
             return s;
         }(),
         true},  // as many characters, each of four bytes
        {"", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\x7F", false},
        {"\xFF", false},
        {"\xC0\xAF", false},          // overlong '/'
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE6\xBD", false},          // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidCode(c.code), c.valid) << testing::PrintToString(c.code);
}

TEST(EscapeForLog, KeepsTextOnOneLineAndBounded) {
    EXPECT_EQ(EscapeForLog("/qita/公告"), "/qita/公告");
    EXPECT_EQ(EscapeForLog("a\r\nfake line"), "a\\x0D\\x0Afake line");
    EXPECT_EQ(EscapeForLog("back\\slash"), "back\\x5Cslash");
    EXPECT_EQ(EscapeForLog("\xFF\xE6"), "\\xFF\\xE6");
    // Characters that some log readers split lines on.
    EXPECT_EQ(EscapeForLog("a\xC2\x85"
                           "b\xE2\x80\xA8"
                           "c\xE2\x80\xA9"
                           "d\xC2\x9B"),
              "a\\u0085b\\u2028c\\u2029d\\u009B");
    EXPECT_EQ(EscapeForLog("\xC2\xA0\xE2\x80\x94"), "\xC2\xA0\xE2\x80\x94") << "other characters stay";
    const std::string cut = EscapeForLog(std::string(10000, 'a'), 100);
    EXPECT_EQ(cut, std::string(100, 'a') + "...");
}

}  // namespace
}  // namespace server
