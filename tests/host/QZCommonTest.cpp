// The host log front, the temporary path and the error objects the host
// classes hand out.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "foundation/Log.h"
#include "host/QZCommon.h"
#include "media/JWError.h"
#include "support/LogCapture.h"

using Orvane::Test::LogCapture;

namespace {

// The threshold outlives a test, so it goes back to 0 after each one and does not leak into the
// next.
class QZCommonLog : public testing::Test {
protected:
    void TearDown() override { QZCommon::setLogLevel(0); }
};

} // namespace

TEST_F(QZCommonLog, LinesByThresholdAndLevel) {
    struct Case {
        int threshold;
        int level;
        const char* expected;  // "" for nothing written
    };
    // A line is written when its level is at or above the threshold: at 3, level 2 is dropped and
    // level 3 kept. Two levels stand apart: 0 writes nothing even at threshold 0, and 9 has no tag
    // and passes even at 7.
    const Case cases[] = {
        {0, 0, ""},
        {0, 1, "[TRACE] [QZJWSdk] m\n"},
        {0, 2, "[DEBUG] [QZJWSdk] m\n"},
        {3, 2, ""},
        {3, 3, "[INFO] [QZJWSdk] m\n"},
        {0, 4, "[WARN] [QZJWSdk] m\n"},
        {0, 5, "[ERROR] [QZJWSdk] m\n"},
        {0, 6, "[FATAL] [QZJWSdk] m\n"},
        {0, 9, "[QZJWSdk] m\n"},
        {7, 6, ""},
        {7, 9, "[QZJWSdk] m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", level " << c.level);
        QZCommon::setLogLevel(c.threshold);
        LogCapture capture;
        QZCommon::printLog("m", c.level);
        // Compares the whole text, so a doubled line or a lost line end fails too.
        EXPECT_EQ(capture.stop(), c.expected);
    }
}

TEST_F(QZCommonLog, LevelFiveSilencesEngineWarningsToo) {
    QZCommon::setLogLevel(5);
    LogCapture capture;
    Orvane::Core::JWLogWarn("engine warning");
    QZCommon::printLog("host warning", 4);
    QZCommon::printLog("host error", 5);
    const std::string text = capture.stop();
    // Both warnings contain this word, so one search covers the engine's line and the host's.
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR] [QZJWSdk] host error"), std::string::npos) << text;
}

// The engine's lines follow the host's threshold (0 counts as 1, 7 silences
// every level) and go to standard error: standard output is the host's own.
TEST_F(QZCommonLog, EngineLinesGoToStandardErrorAtTheHostThreshold) {
    const struct {
        int threshold;
        bool warning;
        bool fatal;
    } cases[] = {{0, true, true}, {4, true, true}, {5, false, true}, {7, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold);
        QZCommon::setLogLevel(c.threshold);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Orvane::Core::JWLogWarn("engine warning");
        Orvane::Core::JWLogFatal("engine fatal");
        // Pushes out buffered text, so a stray line on standard output is seen in this case.
        std::fflush(stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Compares found with wanted, so the same line checks presence and absence.
        EXPECT_EQ(err.find("engine warning") != std::string::npos, c.warning) << err;
        EXPECT_EQ(err.find("engine fatal") != std::string::npos, c.fatal) << err;
    }
}

TEST(QZCommon, TempPathIsMadeOnceInThePrivateFolder) {
    const std::string path = QZCommon::getTempPath();
    ASSERT_FALSE(path.empty());
    // The suffix is nine characters long, and the same nine are cut off below to get the parent.
    EXPECT_EQ(path.substr(path.size() - 9), "/qzjw_tmp");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The parent is the process's own folder, closed to others.
    struct stat parent;
    ASSERT_EQ(::stat(path.substr(0, path.size() - 9).c_str(), &parent), 0);
    // The mask keeps the group and other bits: mode 0700 gives 0, while 0755 would leave 0055.
    EXPECT_EQ(parent.st_mode & 0077, 0u);

    // A second call answers the same path and leaves what is inside alone.
    const std::string marker = path + "/marker";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // second call.
    std::ofstream(marker) << "kept";
    EXPECT_EQ(QZCommon::getTempPath(), path);
    struct stat again;
    ASSERT_EQ(::stat(path.c_str(), &again), 0);
    // An equal inode number shows the folder was kept, not removed and made again. This must
    // precede the next check, which overwrites info.
    EXPECT_EQ(again.st_ino, info.st_ino);
    EXPECT_EQ(::stat(marker.c_str(), &info), 0);
}

TEST(QZCommon, ErrorWithoutUserInfo) {
    // A null user info reads back as an empty one, and the code comes back unchanged.
    const auto error = Orvane::Core::JWError::generateJWError(1300, nullptr);
    EXPECT_EQ(error.domain(), "JWError");
    EXPECT_EQ(error.code(), 1300);
    EXPECT_TRUE(error.userInfo().empty());
}
