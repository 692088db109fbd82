/*
 * Checks generated identifiers, random text and two process-wide counters. parseId takes an
 * identifier apart so that its random, time and counter parts can be judged separately. The
 * counters are static and shared by the tests, so tests that expect exact values store a start
 * value first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Unique.h"

using namespace Orvane::Core;

namespace {

bool isAlphabet(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

bool isDecimal(const std::string& text) {
    // The empty text is ruled out by hand, because a search in it finds no wrong character either.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Splits "<15 alphabet characters>-<seconds>-<counter>"; false when the shape differs.
bool parseId(const std::string& id, std::string& random, std::string& seconds, std::string& counter) {
    const size_t first = id.find('-');
    // When there is no first dash, npos is passed on as it is; npos + 1 would wrap to 0 and search
    // from the start.
    const size_t second = id.find('-', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        return false;
    }
    random = id.substr(0, first);
    seconds = id.substr(first + 1, second - first - 1);
    counter = id.substr(second + 1);
    // The counter part runs to the end of the text, so a third dash lands in it and fails the
    // digit check.
    return random.size() == 15 && isAlphabet(random) && isDecimal(seconds) && isDecimal(counter);
}

TEST(UniqueTest, IdentifierShapeAndCounter) {
    Unique::kUniqueCounter.store(1); // as in a fresh process
    std::string random1, seconds1, counter1, random2, seconds2, counter2;
    const std::string first = Unique::GenerateID();
    const std::string second = Unique::GenerateID();
    // A wrong shape must end the test here, since std::stoll below throws on text without a
    // number.
    ASSERT_TRUE(parseId(first, random1, seconds1, counter1)) << first;
    ASSERT_TRUE(parseId(second, random2, seconds2, counter2)) << second;
    EXPECT_EQ(counter1, "1");
    EXPECT_EQ(counter2, "2");
    const long long now = static_cast<long long>(time(nullptr));
    // The clock is read after the identifiers were made, so a second may have ticked over; two
    // seconds of slack cover that.
    EXPECT_LE(std::llabs(std::stoll(seconds1) - now), 2);
    // The random part is drawn afresh for each call, even within one second.
    EXPECT_NE(random1, random2);

    // The counter is shared with getUniqueCounter; interleaved calls never
    // hand out a value twice.
    Unique::kUniqueCounter.store(1);
    // From the same stored 1, GenerateID gave "1" above, while this call gives "2".
    EXPECT_EQ(Unique::getUniqueCounter(), "2");
    std::set<std::string> values = {"2"};
    for (int i = 0; i < 6; ++i) {
        std::string random, seconds, counter;
        const std::string id = Unique::GenerateID();
        ASSERT_TRUE(parseId(id, random, seconds, counter)) << id;
        // insert reports false in second when the value is already there, so a counter handed out
        // twice fails here.
        EXPECT_TRUE(values.insert(counter).second) << id;
        EXPECT_TRUE(values.insert(Unique::getUniqueCounter()).second);
    }
}

TEST(UniqueTest, GenRandomFillsAndTerminates) {
    char buffer[8];
    // '#' is neither a terminator nor in the alphabet, so a byte that genRandom leaves untouched
    // is noticed.
    std::memset(buffer, '#', sizeof(buffer));
    Unique::genRandom(buffer, 8);
    EXPECT_EQ(buffer[7], '\0');
    EXPECT_EQ(std::string(buffer).size(), 7u);
    EXPECT_TRUE(isAlphabet(buffer));
    char one = '#';
    // The length includes the terminator: 8 gives seven characters, and 1 leaves room for the
    // terminator alone.
    Unique::genRandom(&one, 1);
    EXPECT_EQ(one, '\0');
}

TEST(UniqueTest, IdentifiersFromManyThreadsAreDistinct) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // One list for each thread, made beforehand, so the threads need no lock and contend only
    // inside GenerateID.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i) {
                made[t].push_back(Unique::GenerateID());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> all;
    // Whole identifiers could differ by their random part alone, so the counters are collected on
    // their own to show that no increment was lost.
    std::set<std::string> counters;
    for (const auto& list : made) {
        for (const std::string& id : list) {
            all.insert(id);
            counters.insert(id.substr(id.rfind('-') + 1));
        }
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(counters.size(), size_t(kThreads * kPerThread));
}

TEST(UniqueTest, MsgCounterCycles) {
    Unique::kMsgCounter.store(0);
    EXPECT_EQ(Unique::getMsgCounter(), 1u);
    EXPECT_EQ(Unique::getMsgCounter(), 2u);
    // Set just below the top: the next calls give 255 and then 1, so the cycle skips 0.
    Unique::kMsgCounter.store(254);
    EXPECT_EQ(Unique::getMsgCounter(), 255u);
    EXPECT_EQ(Unique::getMsgCounter(), 1u);
}

} // namespace
