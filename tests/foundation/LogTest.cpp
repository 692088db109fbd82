/*
 * Drives the logging macros while standard error is captured, then checks the captured text line
 * by line. The date and time differ on each run, so they are checked for shape and cut off where
 * the exact message matters. The threshold and the init flag belong to the whole process: the
 * fixture sets up the logger before its tests and puts the threshold back to 1 afterwards. A
 * stream can have one capture open at a time, so each capture is collected before the next begins.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Log.h"

using namespace Orvane::Core;

namespace {

// The newline that ends the last line adds no empty element, so the size is the number of lines
// written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        out.push_back(line);
    }
    return out;
}

// "YYYY-MM-DD HH:MM:SS" followed by a fraction of the second, then a blank:
// the library's date and time. Returns the text after it, or "" on mismatch.
std::string afterTimestamp(const std::string& line) {
    // A 'd' stands for one digit, and other characters must match themselves.
    const std::string mask = "dddd-dd-dd dd:dd:dd";
    // After the 19 characters of the mask come at least a separator, one digit and a blank, so 22
    // is the shortest length that can match. This also keeps line[pos] below in range.
    if (line.size() <= mask.size() + 2) {
        return "";
    }
    for (size_t i = 0; i < mask.size(); ++i) {
        const bool ok = mask[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == mask[i];
        if (!ok) {
            return "";
        }
    }
    size_t pos = mask.size();
    if (line[pos] != ',' && line[pos] != '.') {
        return "";
    }
    ++pos;
    // Any number of digits is taken as the fraction. Finding no other character means the line
    // ends there, with no message.
    const size_t digitsEnd = line.find_first_not_of("0123456789", pos);
    if (digitsEnd == pos || digitsEnd == std::string::npos || line[digitsEnd] != ' ') {
        return "";
    }
    return line.substr(digitsEnd + 1);
}

// The library's AutoSpacing flag leaves one blank after the message.
std::string withoutTrailingBlank(std::string text) {
    // Takes off a single blank, so a second one would still fail an exact comparison.
    if (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        // Without this, the first captured message would bring the init line along and upset the
        // line counts.
        initLogger(); // the "Logger init" line is tested on its own
        setLoggerLevel(1);
    }
    void TearDown() override { setLoggerLevel(1); }

    static void logAllLevels() {
        // Letter and number together name the level, and ThresholdRules rebuilds them from its
        // index: level 3 gives "w4".
        JWLogTrace("t%d", 1);
        JWLogDebug("d%d", 2);
        JWLogInfo("i%d", 3);
        JWLogWarn("w%d", 4);
        JWLogError("e%d", 5);
        JWLogFatal("f%d", 6); // written, and the process goes on
    }
};

// The first written message is preceded by one "Logger init" line, also when
// the first messages come from several threads at once. Only meaningful in a
// process where nothing has logged yet (CTest runs each test alone).
TEST(LogInitTest, FirstMessageIsPrecededByOneInitLine) {
    if (Log::LOGGER_INIT.load()) {
        GTEST_SKIP() << "the logger was configured earlier in this process";
    }
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captures t by value, because the loop changes it while the threads run.
        threads.emplace_back([t] { JWLogInfo("first from %d", t); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    JWLogInfo("later");
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
    // One init line, four from the threads and the later one.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_NE(out[0].find("[INFO] [OrvaneCore] : Logger init"), std::string::npos) << out[0];
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i].find("Logger init"), std::string::npos) << out[i];
    }
    EXPECT_TRUE(Log::LOGGER_INIT.load());
}

// On standard error: a host's standard output carries only its own data.
TEST_F(LogTest, LineFormat) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    JWLogError("x=%d", 5);
    // Pushes out buffered text, so anything sent to standard output by mistake shows up in its
    // capture.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out; // one line
    // Peels the line from both ends: the newline, the timestamp, then the trailing blank. A
    // malformed timestamp yields an empty string and fails here too.
    EXPECT_EQ(withoutTrailingBlank(afterTimestamp(out.substr(0, out.size() - 1))), "[ERROR] [OrvaneCore] : x=5")
        << out;
}

TEST_F(LogTest, ThresholdRules) {
    // The stored threshold is held to 0 through 6, so 9 becomes 6 and -3 becomes 0. Levels at or
    // above it are written, as 4 lets through w, e and f, but 0 turns them all off.
    struct Case {
        int set;
        int stored;
        const char* written; // levels that reach the output, as letters
    };
    const Case cases[] = {
        {1, 1, "tdiwef"}, {4, 4, "wef"}, {9, 6, "f"},  {6, 6, "f"},
        {0, 0, ""},       {-3, 0, ""},   {3, 3, "iwef"}, {2, 2, "diwef"},
    };
    const char* levelNames[] = {"[TRACE]", "[DEBUG]", "[INFO]", "[WARNING]", "[ERROR]", "[FATAL]"};
    const std::string letters = "tdiwef";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.set);
        setLoggerLevel(c.set);
        EXPECT_EQ(Log::LOGGER_LOG_LEVEL.load(), c.stored);
        testing::internal::CaptureStderr();
        logAllLevels();
        const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
        const std::string expected = c.written;
        // Stops here on a mismatch, since the loop below indexes the lines by the expected count.
        ASSERT_EQ(out.size(), expected.size());
        // Moves on only for levels that were written. At threshold 4 the first three levels are
        // skipped and out[0] is compared with [WARNING] and " : w4".
        size_t next = 0;
        for (size_t level = 0; level < letters.size(); ++level) {
            if (expected.find(letters[level]) == std::string::npos) {
                continue;
            }
            EXPECT_NE(out[next].find(levelNames[level]), std::string::npos) << out[next];
            EXPECT_NE(out[next].find(std::string(" : ") + letters[level] + std::to_string(level + 1)),
                      std::string::npos)
                << out[next];
            ++next;
        }
    }
}

TEST_F(LogTest, QZPrintIgnoresThreshold) {
    setLoggerLevel(0);
    testing::internal::CaptureStderr();
    // Shows that threshold 0 is in force, as even a fatal message is lost.
    JWLogFatal("dropped");
    QZPrint("kept %s", "always");
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find("[INFO] [OrvaneCore] : kept always"), std::string::npos) << out[0];
}

TEST_F(LogTest, DroppedMessagesAreNotFormatted) {
    setLoggerLevel(5);
    testing::internal::CaptureStderr();
    // %n would write through the pointer if the message were formatted.
    int written = -1;
    // Debug is level 2, below the threshold of 5. Formatting it would store 3, the length of
    // "abc", in the variable.
    JWLogDebug("%s%n", "abc", &written);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(written, -1);
}

TEST_F(LogTest, LongMessagesAreWrittenWhole) {
    // The marks around the text prove that neither end was cut.
    const std::string longText(10000, 'q');
    testing::internal::CaptureStderr();
    JWLogWarn("<%s>", longText.c_str());
    QZPrint("[%s]", longText.c_str());
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0].find("<" + longText + ">"), std::string::npos);
    EXPECT_NE(out[1].find("[" + longText + "]"), std::string::npos);
}

TEST_F(LogTest, LinesFromThreadsDoNotMix) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each thread fills its message with its own letter, 'c' for thread 2, so a piece
                // of another thread's line would be visible.
                JWLogInfo("thread %d message %d %s", t, i, std::string(200, char('a' + t)).c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
    // 4 times 50 messages must give 200 lines. A lost or split line changes the count.
    ASSERT_EQ(out.size(), size_t(kThreads * kPerThread));
    const std::string prefix = "[INFO] [OrvaneCore] : thread ";
    for (const std::string& line : out) {
        const std::string body = withoutTrailingBlank(afterTimestamp(line));
        ASSERT_EQ(body.compare(0, prefix.size(), prefix), 0) << line;
        // Reads one digit, so kThreads must not go above 10.
        const int thread = body[prefix.size()] - '0';
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        const std::string expectedTail = " " + std::string(200, char('a' + thread));
        // Keeps the subtraction below from wrapping around on a body that is too short.
        ASSERT_GT(body.size(), expectedTail.size());
        EXPECT_EQ(body.substr(body.size() - expectedTail.size()), expectedTail) << line;
        EXPECT_NE(body.find(" message "), std::string::npos) << line;
    }
}

} // namespace
