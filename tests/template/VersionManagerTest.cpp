/*
 * Runs tables of version texts through VersionManager to pin how they are parsed, ordered and
 * built. Each parsing row goes through both an object and the static check, so the two must agree
 * on validity. Numbers read before a faulty part are kept, and comparison works on those even when
 * the text as a whole is invalid.
 */
#include <gtest/gtest.h>

#include <string>

#include "template/VersionManager.h"

using Orvane::Core::VersionManager;

// A trailing dot is accepted, but an empty part between dots is not. "1.2.3.4.5" is valid and
// keeps only "4" as its build. The numeric limit is 2147483647: one more fails the first part, so
// all three numbers stay 0.
TEST(VersionManagerTest, ParsesVersionTexts) {
    const struct {
        const char* text;
        bool valid;
        unsigned major, minor, patch;
        const char* build;
    } cases[] = {
        {"1", false, 1, 0, 0, ""},
        {"1.0", true, 1, 0, 0, ""},
        {"1.2.", true, 1, 2, 0, ""},
        {"1..2", false, 1, 0, 0, ""},
        {".1.2", false, 0, 0, 0, ""},
        {"1.a", false, 1, 0, 0, ""},
        {"1.2.3.beta", true, 1, 2, 3, "beta"},
        {"1.2.3.4.5", true, 1, 2, 3, "4"},
        {"1.2.3.4..5", false, 1, 2, 3, "4"}, // an empty part even after the fourth
        {"2.2.8.release", true, 2, 2, 8, "release"},
        {"10.20.30", true, 10, 20, 30, ""},
        {"1.-2", false, 1, 0, 0, ""},
        {"1.2 ", false, 1, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"2147483647.1", true, 2147483647u, 1, 0, ""},
        {"2147483648.1", false, 0, 0, 0, ""},
        {"1.99999999999999999999999", false, 1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VersionManager version(c.text);
        EXPECT_EQ(version.isValid(), c.valid);
        EXPECT_EQ(VersionManager::isValid(c.text), c.valid);
        EXPECT_EQ(version.getMajor(), c.major);
        EXPECT_EQ(version.getMinor(), c.minor);
        EXPECT_EQ(version.getPatch(), c.patch);
        EXPECT_EQ(version.getBuild(), c.build);
        EXPECT_EQ(version.getText(), c.text);
    }
}

TEST(VersionManagerTest, ComparesNumbersNotText) {
    const struct {
        const char* a;
        const char* b;
        bool withPatch;
        int expected;
    } cases[] = {
        {"2.2.8", "2.2.7", true, 1},   {"2.2.8", "2.2.7", false, 0}, {"1.10.0", "1.9.0", false, 1},
        {"3.0.0", "2.9.9", true, 1},   {"2.0.0", "2.0.0", true, 0},  {"", "2.0.0", false, -1},
        {"1.3.9", "1.4.0", false, -1}, {"2.2.7", "2.2.7", true, 0},  {"2.2.6.x", "2.2.7.a", true, -1},
        {"1.2.3.zzz", "1.2.3.aaa", true, 0}, {"1", "0.9", false, 1}, // invalid still compares its numbers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(VersionManager::compareVersion(c.a, c.b, c.withPatch), c.expected);
        // Swapping the arguments must flip the sign, and an expected 0 stays 0.
        EXPECT_EQ(VersionManager::compareVersion(c.b, c.a, c.withPatch), -c.expected);
    }
    // A result of 0 with the patch counted fixes the current version at 2.2.8, so these four
    // expectations have to move with it.
    EXPECT_EQ(VersionManager("2.2.8.debug").compareWithCurrentVersion(true), 0);
    EXPECT_EQ(VersionManager("2.2.9").compareWithCurrentVersion(true), 1);
    EXPECT_EQ(VersionManager("2.2.9").compareWithCurrentVersion(false), 0);
    EXPECT_EQ(VersionManager("2.1").compareWithCurrentVersion(false), -1);
}

TEST(VersionManagerTest, CreatesVersionTextsAndTestsDigits) {
    EXPECT_EQ(VersionManager::createVersion(2, 2, 8, "release"), "2.2.8.release");
    EXPECT_EQ(VersionManager::createVersion(1, 2, 3, ""), "1.2.3.");
    // The text "1.2.3." reads back as valid because a trailing dot is allowed.
    EXPECT_TRUE(VersionManager(VersionManager::createVersion(1, 2, 3, "")).isValid());
    EXPECT_TRUE(VersionManager::isDigitString("0123"));
    EXPECT_FALSE(VersionManager::isDigitString(""));
    EXPECT_FALSE(VersionManager::isDigitString("12a"));
    EXPECT_FALSE(VersionManager::isDigitString("+1"));
}
