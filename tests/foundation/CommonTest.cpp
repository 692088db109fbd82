/*
 * Checks the version string, the layout of the time label and that QZAbort ends the process.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Common.h"

using namespace Orvane::Core;

namespace {

TEST(CommonTest, VersionAndTimeLabel) {
    EXPECT_EQ(QZVersion(), "2.2.8.release");
    const std::string label = GetTimeLabel();
    const std::string mask = "dddd-dd-dd dd:dd:dd.ddd";
    ASSERT_EQ(label.size(), mask.size()) << label;
    for (size_t i = 0; i < mask.size(); ++i) {
        EXPECT_TRUE(mask[i] == 'd' ? (label[i] >= '0' && label[i] <= '9') : label[i] == mask[i]) << label;
    }
}

TEST(CommonTest, QZAbortEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever is printed, so only the death of the child process
    // counts.
    EXPECT_DEATH(QZAbort(), "");
}

} // namespace
