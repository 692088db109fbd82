/*
 * Checks string helpers for line endings, case, splitting and conversion between UTF-8, wide and
 * locale-encoded text. Tables pair an input with its exact result, including empty and malformed
 * input. The locale test changes process-wide state and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "foundation/StringUtil.h"

namespace {

TEST(StringUtilTest, FormatNewLine) {
    // A "\r\n" pair becomes one newline and a lone "\r" another. So "\r\r\n" gives two, and so
    // does "\n\r", which is not a pair.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\nb"},   {"a\rb", "a\nb"},   {"a\r\r\nb", "a\n\nb"}, {"\r\n\r\n", "\n\n"},
        {"a\n\rb", "a\n\nb"}, {"plain", "plain"}, {"", ""},               {"\r", "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::formatNewLine(c.first), c.second);
    }
}

TEST(StringUtilTest, CaseMappingPerByte) {
    EXPECT_EQ(StringUtil::strToLower("MiXeD 123_Z"), "mixed 123_z");
    EXPECT_EQ(StringUtil::strToUpper("MiXeD 123_z"), "MIXED 123_Z");
    // Bytes above 0x7F pass through the C locale mapping unchanged.
    const std::string utf8 = "\xC3\x89t\xC3\xA9";
    // The first character is an upper-case accented letter, yet its two bytes stay as they are:
    // mapping goes byte by byte, not by character.
    EXPECT_EQ(StringUtil::strToLower(utf8), "\xC3\x89t\xC3\xA9");
}

TEST(StringUtilTest, Split) {
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    };
    // A delimiter at the end adds no empty piece, while leading and doubled ones do: "a,,b," gives
    // three pieces, "," gives one empty piece and "" gives none.
    const Case cases[] = {
        {"a,,b,", ',', {"a", "", "b"}},
        {"", ',', {}},
        {",", ',', {""}},
        {"abc", ',', {"abc"}},
        {",a", ',', {"", "a"}},
        {"1 2 3", ' ', {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtil::split(c.text, c.delimiter), c.pieces) << c.text;
    }
}

TEST(StringUtilTest, Utf8AndCodePoints) {
    // The four characters need 1, 2, 3 and 4 bytes in UTF-8. The last fits one element only where
    // wchar_t has 32 bits, as on Linux.
    const std::wstring wide = {L'A', 0xE9, 0x4E2D, 0x1F600};
    const std::string utf8 = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(StringUtil::UnicodeToUTF8(wide), utf8);
    EXPECT_EQ(StringUtil::UTF8ToUnicode(utf8), wide);
    EXPECT_EQ(StringUtil::UnicodeToUTF8(L""), "");

    // Malformed input converts to nothing.
    const std::string badUtf8[] = {"\xC3", "\xFF", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    // The inputs are a cut sequence, an impossible byte, a stray continuation byte, an overlong
    // form, a surrogate and a value above 0x10FFFF. For "a\x80" even the valid first letter is
    // dropped.
    for (const std::string& bad : badUtf8) {
        EXPECT_TRUE(StringUtil::UTF8ToUnicode(bad).empty());
    }
    EXPECT_TRUE(StringUtil::UnicodeToUTF8(std::wstring(1, static_cast<wchar_t>(0x110000))).empty());
    EXPECT_TRUE(StringUtil::UnicodeToUTF8(std::wstring(1, static_cast<wchar_t>(0xD800))).empty());
}

TEST(StringUtilTest, LocaleConversions) {
    // A null locale only queries. The name is copied because later setlocale calls may overwrite
    // the returned text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const std::string utf8 = "caf\xC3\xA9";
    // This locale may not be installed; setlocale then returns null, changes nothing, and the
    // block is skipped.
    if (std::setlocale(LC_ALL, "C.UTF-8") != nullptr) {
        EXPECT_EQ(StringUtil::UTF8ToANSI(utf8), utf8);
        EXPECT_EQ(StringUtil::ANSIToUTF8(utf8), utf8);
        EXPECT_EQ(StringUtil::ANSIToUnicode(utf8), (std::wstring{L'c', L'a', L'f', 0xE9}));
        EXPECT_TRUE(StringUtil::ANSIToUnicode("\xFF").empty());
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(StringUtil::UnicodeToANSI(L"plain"), "plain");
    EXPECT_EQ(StringUtil::ANSIToUnicode("plain"), L"plain");
    // The locale belongs to the whole process, so leaving "C" set would reach into tests that run
    // later.
    std::setlocale(LC_ALL, previous.c_str());
}

} // namespace
