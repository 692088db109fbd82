/*
 * Checks times held as a count over a timescale: comparison, sums and differences, range ends,
 * rounding and behaviour at the 64-bit limits. The equality checks go across timescales, so tests
 * that care how a result is stored also read its count or timescale directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "postprocess/MediaTime.h"

TEST(MediaTimeTest, EqualAcrossTimescales) {
    const struct {
        MediaTime a;
        MediaTime b;
        int order;
    } cases[] = {
        {MediaTime(600, 6000), MediaTime(100, 1000), 0},
        {MediaTime(600, 6000), MediaTime(100000, 1000000), 0},
        {MediaTime(1, 3), MediaTime(333333, 1000000), 1},
        {MediaTime(-1, 2), MediaTime(0, 1), -1},
        // Products past 64 bits still compare exactly.
        {MediaTime(std::numeric_limits<int64_t>::max(), 1000000000),
         MediaTime(std::numeric_limits<int64_t>::max() - 1, 1000000000), 1},
    };
    // 1/3 against 333333/1000000 is the tight case: cross-multiplied it is 1000000 against 999999,
    // so rounding either side would make them equal. Swapping the operands must flip the sign.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.order) << c.a.value << "/" << c.a.timescale;
        EXPECT_EQ(c.b.compare(c.a), -c.order);
    }
}

TEST(MediaTimeTest, SumsAndDifferencesAreExact) {
    // 1/3 s + 1/2 s over a common timescale is exactly 5/6 s.
    const MediaTime sum = MediaTime(1, 3) + MediaTime(1, 2);
    EXPECT_EQ(sum, MediaTime(5, 6));
    // Equality alone would also accept 10/12, so the common timescale is checked by itself.
    EXPECT_EQ(sum.timescale, 6);
    EXPECT_EQ(MediaTime(8000, 1000) - MediaTime(2, 1), MediaTime(6, 1));
    EXPECT_EQ(MediaTime(600, 6000) + MediaTime(100000, 1000000), MediaTime(200, 1000));
    // Timescales whose common multiple passes 32 bits keep the larger one.
    const MediaTime wide = MediaTime(1, 1000003) + MediaTime(1, 999983);
    EXPECT_EQ(wide.timescale, 1000003);
    EXPECT_NEAR(wide.seconds(), 2.0e-6, 1.0e-6);
}

TEST(MediaTimeTest, RangeEndAndRounding) {
    const MediaTimeRange range(MediaTime(500, 1000), MediaTime(8, 1));
    EXPECT_EQ(range.end(), MediaTime(8500000, 1000000));
    EXPECT_EQ(MediaTime::fromSeconds(0.0004, 1000).value, 0);
    EXPECT_EQ(MediaTime::fromSeconds(0.0006, 1000).value, 1);
    EXPECT_EQ(MediaTime(7, 10).convertScale(4).value, 3); // 2.8 rounds to 3
    // A timescale of 0 is replaced by 1, which keeps later divisions defined.
    EXPECT_EQ(MediaTime(5, 0).timescale, 1);
}

// Times past the 64-bit range (1e300 s from an option) stop at its ends
// instead of overflowing.
TEST(MediaTimeTest, ResultsPastSixtyFourBitsSaturate) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // 9.3e12 s is 9.3e18 microseconds, just past the maximum of about 9.22e18. Subtracting kMin
    // cannot be done by negating it first, since its negation does not fit in 64 bits.
    const struct {
        MediaTime result;
        int64_t value;
    } cases[] = {
        {MediaTime::fromSeconds(1e300, 1000000), kMax},
        {MediaTime::fromSeconds(-1e300, 1000000), kMin},
        {MediaTime::fromSeconds(9.3e12, 1000000), kMax},
        {MediaTime(kMax, 1000000) + MediaTime(1, 1000000), kMax},
        {MediaTime(kMin, 1000000) - MediaTime(5, 1000000), kMin},
        {MediaTime(1, 1000000) - MediaTime(kMin, 1000000), kMax},
        {MediaTime(kMax, 1) + MediaTime(kMax, 1), kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.value, c.value);
    }
}
