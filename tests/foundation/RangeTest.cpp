/*
 * Checks that Range stores a start and a size and derives the end as their sum, with constructors
 * for the full, empty and start-only cases.
 */
#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

#include "foundation/Range.h"

using Orvane::Core::Range;

namespace {

TEST(RangeTest, Construction) {
    static_assert(sizeof(Range) == 2 * sizeof(int), "Range holds two ints");
    static_assert(std::is_trivially_copyable<Range>::value, "Range is copied as plain bytes");
    EXPECT_EQ(Range(true).getSize(), INT_MAX);
    EXPECT_EQ(Range(true).getStart(), 0);
    EXPECT_EQ(Range(false).getSize(), 0);
    EXPECT_EQ(Range(5).getStart(), 5);
    EXPECT_EQ(Range(5).getSize(), 0);
    EXPECT_EQ(Range(3, 4).getEnd(), 7);
    Range r(3, 4);
    r.setStart(-2);
    r.setSize(10);
    // Both values were replaced, so the end is -2 + 10 = 8.
    EXPECT_EQ(r.getEnd(), 8);
    Range copy = r;
    EXPECT_EQ(copy.getStart(), -2);
}

} // namespace
