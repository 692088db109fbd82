/*
 * Checks that JWError keeps the domain, code and user info it is built from, and that message()
 * reads the "error message" entry; a null map gives empty user info and an empty message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "media/JWError.h"

using Orvane::Core::JWError;

TEST(JWError, DomainCodeAndUserInfo) {
    const JWError none = JWError::generateJWError(1300, nullptr);
    EXPECT_EQ(none.domain(), "JWError");
    EXPECT_EQ(none.code(), 1300);
    EXPECT_TRUE(none.userInfo().empty());
    EXPECT_EQ(none.message(), "");

    const std::map<std::string, std::string> info{{"error message", "writer failed"}, {"path", "/tmp/a.mp4"}};
    const JWError full = JWError::generateJWError(1100, &info);
    EXPECT_EQ(full.userInfo(), info);
    EXPECT_EQ(full.message(), "writer failed");
    EXPECT_EQ(JWError::withMessage(1100, "writer failed").userInfo(),
              (std::map<std::string, std::string>{{"error message", "writer failed"}}));
}
