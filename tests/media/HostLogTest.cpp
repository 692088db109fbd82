/*
 * Checks the host log by capturing what it writes to stderr and comparing whole lines, tag and
 * newline included. The host and engine thresholds are process-wide state, so the fixture saves
 * them before a test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Log.h"
#include "media/HostLog.h"

using namespace Orvane::Core;

namespace {

// Restores both thresholds after each test.
class HostLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        mHost = HostLogLevel();
        mEngine = Log::LOGGER_LOG_LEVEL.load();
    }
    void TearDown() override {
        // The order matters: setting the host level also sets the engine's, so the engine's own
        // saved level has to go in last.
        HostLogSetLevel(mHost);
        setLoggerLevel(mEngine);
    }

    static std::string written(int level, const std::string& message) {
        // Capture has to start before the print; a dropped message then comes back as an empty
        // string.
        testing::internal::CaptureStderr();
        HostPrintLog(message, level);
        return testing::internal::GetCapturedStderr();
    }

    int mHost = 0;
    int mEngine = 1;
};

} // namespace

TEST_F(HostLogTest, LineFormsByLevel) {
    HostLogSetLevel(0);
    const struct {
        int level;
        const char* line;
    } cases[] = {
        {1, "[TRACE] [QZJWSdk] m\n"}, {2, "[DEBUG] [QZJWSdk] m\n"}, {3, "[INFO] [QZJWSdk] m\n"},
        {4, "[WARN] [QZJWSdk] m\n"},  {5, "[ERROR] [QZJWSdk] m\n"}, {6, "[FATAL] [QZJWSdk] m\n"},
        {9, "[QZJWSdk] m\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.level, "m"), c.line) << c.level;
    }
    // A threshold of 0 counts as 1: level 0 is dropped.
    EXPECT_EQ(written(0, "m"), "");
}

TEST_F(HostLogTest, ThresholdDropsLowerLevelsAndSetsTheEngineToo) {
    HostLogSetLevel(3);
    EXPECT_EQ(HostLogLevel(), 3);
    EXPECT_EQ(Log::LOGGER_LOG_LEVEL.load(), 3);
    EXPECT_EQ(written(2, "quiet"), "");
    EXPECT_EQ(written(3, "loud"), "[INFO] [QZJWSdk] loud\n");
    // No upper bound: 7 silences every tagged level.
    HostLogSetLevel(7);
    // 6 is below 7 and is dropped, while 9 passes and prints without a level tag.
    EXPECT_EQ(written(6, "x"), "");
    EXPECT_EQ(written(9, "x"), "[QZJWSdk] x\n");
}

TEST_F(HostLogTest, FormattedForm) {
    HostLogSetLevel(0);
    // Captured by hand because the helper only covers the unformatted call.
    testing::internal::CaptureStderr();
    HostPrintLogf(5, "no video track: %s", "/a/b.mp4");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] [QZJWSdk] no video track: /a/b.mp4\n");
}
