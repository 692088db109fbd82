// Read-back ring: collected and lent reads give the frame's pixels, slots
// are taken until collected or given back, and the ring's buffers are freed
// once each when it goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/PixelReadback.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::GLTestFixture;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedGLRecording;

namespace {

class PixelReadbackTest : public GLTestFixture {
protected:
    PixelReadbackTest() : GLTestFixture(8, 4) {}

    // Whether every pixel of an 8 x 4 RGBA read is `colour`.
    static bool readbackAll(const uint8_t* pixels, Rgba8 colour) {
        for (int i = 0; i < 8 * 4; ++i) {
            const Rgba8 p(pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]);
            if (!p.near(colour, 1)) {
                return false;
            }
        }
        return true;
    }

    static std::vector<int64_t> readbackNames(const Orvane::Test::RecordingGLSuite& suite,
                                              const std::string& call) {
        std::vector<int64_t> names;
        for (const auto& recorded : suite.callsTo(call)) {
            names.insert(names.end(), recorded.values.begin(), recorded.values.end());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(PixelReadbackTest, CollectedAndLentReadsGiveTheirFramesAndHoldTheirSlots) {
    PixelReadback ring(8, 4, 2);
    ASSERT_TRUE(ring.usesBufferObjects());
    clear(1.f, 0.f, 0.f, 1.f);
    ASSERT_TRUE(ring.start());
    clear(0.f, 0.f, 1.f, 1.f);
    ASSERT_TRUE(ring.start());
    EXPECT_FALSE(ring.start()) << "both slots in flight";

    std::vector<uint8_t> pixels(8 * 4 * 4);
    ASSERT_TRUE(ring.collect(pixels.data()));
    EXPECT_TRUE(readbackAll(pixels.data(), Rgba8(255, 0, 0, 255)));
    const uint8_t* lent = ring.lend();
    ASSERT_NE(lent, nullptr);
    EXPECT_TRUE(readbackAll(lent, Rgba8(0, 0, 255, 255)));

    // The collected slot is free again, the lent one is not.
    clear(0.f, 1.f, 0.f, 1.f);
    EXPECT_TRUE(ring.start());
    EXPECT_FALSE(ring.start());
    EXPECT_FALSE(ring.giveBack(pixels.data())) << "a pointer the ring did not lend";
    EXPECT_TRUE(ring.giveBack(lent));
    EXPECT_TRUE(ring.start());
    ASSERT_TRUE(ring.collect(pixels.data()));
    EXPECT_TRUE(readbackAll(pixels.data(), Rgba8(0, 255, 0, 255)));
    EXPECT_FALSE(ring.collect(nullptr));
}

TEST_F(PixelReadbackTest, EachBufferIsFreedOnceWhenTheRingGoes) {
    ScopedGLRecording recording;
    {
        PixelReadback ring(8, 4, 3);
        ASSERT_TRUE(ring.start());
        ASSERT_NE(ring.lend(), nullptr);
        EXPECT_TRUE(recording->callsTo("glDeleteBuffers").empty());
    }
    const std::vector<int64_t> made = readbackNames(recording.suite(), "glGenBuffers");
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(readbackNames(recording.suite(), "glDeleteBuffers"), made);
    // An empty frame size takes no buffers and reads nothing.
    PixelReadback empty(0, 4, 2);
    EXPECT_FALSE(empty.start());
}

TEST_F(PixelReadbackTest, OnlySlotsInUseAtOnceGetStorageAndReadsKeepTheirOrder) {
    // Reads collected at once need one buffer, two in flight two: the rest of
    // a ring of five never get storage (a driver may clear it).
    struct Case {
        int inFlight;
        size_t stored;
    };
    for (const Case c : {Case{1, 1u}, Case{2, 2u}}) {
        ScopedGLRecording recording;
        PixelReadback ring(8, 4, 5);
        std::vector<uint8_t> pixels(8 * 4 * 4);
        int collected = 0;
        auto collectOldest = [&]() {
            ASSERT_TRUE(ring.collect(pixels.data()));
            EXPECT_TRUE(readbackAll(pixels.data(), Rgba8(40 * collected, 0, 0, 255)))
                << "frame " << collected;
            ++collected;
        };
        for (int frame = 0; frame < 6; ++frame) {
            clear(static_cast<float>(40 * frame) / 255.f, 0.f, 0.f, 1.f);
            ASSERT_TRUE(ring.start());
            if (ring.inFlight() >= c.inFlight) {
                collectOldest();
            }
        }
        while (ring.inFlight() > 0) {
            collectOldest();
        }
        EXPECT_EQ(collected, 6);
        EXPECT_EQ(recording->count("glBufferData"), c.stored) << c.inFlight << " in flight";
    }
}
