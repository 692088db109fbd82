// Frame buffers kept for the next frames: a buffer comes back only when the
// last owner of the frame that held it lets go, the pool keeps one size at a
// time and a bounded number of buffers, and frames may outlive whoever made
// the pool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "media/QZPixelData.h"

namespace Orvane {
namespace Test {
namespace {

using Core::FrameBufferPool;
using Core::QZPixelData;

// A frame whose pixels came from `pool`, filled with `value`.
std::shared_ptr<QZPixelData> pooledFrame(const std::shared_ptr<FrameBufferPool>& pool, size_t bytes,
                                         unsigned char value) {
    auto frame = std::make_shared<QZPixelData>();
    frame->mData = pool->take(bytes);
    frame->mPool = pool;
    frame->mPoolBytes = bytes;
    std::memset(frame->mData, value, bytes);
    return frame;
}

TEST(FrameBufferPoolTest, ABufferComesBackOnlyWhenTheLastOwnerLetsGo) {
    auto pool = std::make_shared<FrameBufferPool>(2);
    std::shared_ptr<QZPixelData> cached = pooledFrame(pool, 64, 7);
    std::shared_ptr<QZPixelData> reader = cached; // a consumer still reading
    unsigned char* pixels = cached->mData;

    cached.reset(); // the cache lets go
    EXPECT_EQ(pool->keptCount(), 0u);
    unsigned char* other = pool->take(64);
    EXPECT_NE(other, pixels) << "a buffer still read was handed on";
    EXPECT_EQ(reader->mData[63], 7);

    reader.reset(); // the last owner
    EXPECT_EQ(pool->keptCount(), 1u);
    EXPECT_EQ(pool->take(64), pixels) << "the freed buffer is reused";
    pool->give(pixels, 64);
    pool->give(other, 64);
    EXPECT_EQ(pool->keptCount(), 2u);
    EXPECT_EQ(pool->keptBytes(), 128u);
}

TEST(FrameBufferPoolTest, KeepsOneSizeAndABoundedNumber) {
    auto pool = std::make_shared<FrameBufferPool>(2);
    std::vector<std::shared_ptr<QZPixelData>> frames;
    for (unsigned char i = 0; i < 4; ++i) {
        frames.push_back(pooledFrame(pool, 32, i));
    }
    frames.clear();
    EXPECT_EQ(pool->keptCount(), 2u) << "beyond the capacity, buffers are freed";

    // Another size frees the kept buffers; a late frame of the old size is
    // freed rather than kept.
    std::shared_ptr<QZPixelData> late = pooledFrame(pool, 32, 1);
    std::shared_ptr<QZPixelData> larger = pooledFrame(pool, 48, 2);
    EXPECT_EQ(pool->keptCount(), 0u);
    late.reset();
    EXPECT_EQ(pool->keptCount(), 0u);
    larger.reset();
    EXPECT_EQ(pool->keptCount(), 1u);
    EXPECT_EQ(pool->keptBytes(), 48u);

    EXPECT_EQ(pool->take(0), nullptr);
    pool->give(nullptr, 48);
    EXPECT_EQ(pool->keptCount(), 1u);
}

TEST(FrameBufferPoolTest, FramesOutliveTheirMakersHoldOnThePool) {
    // The manager that made the pool goes first; a frame still shown keeps
    // it, and its buffer is freed with the last of them (ASan checks).
    std::weak_ptr<FrameBufferPool> watch;
    std::shared_ptr<QZPixelData> shown;
    {
        auto pool = std::make_shared<FrameBufferPool>(4);
        watch = pool;
        shown = pooledFrame(pool, 16, 9);
    }
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(shown->mData[15], 9);
    shown.reset();
    EXPECT_TRUE(watch.expired());

    // A frame of plain malloc'd bytes frees them itself.
    QZPixelData plain;
    plain.mData = static_cast<unsigned char*>(std::malloc(8));
}

} // namespace
} // namespace Test
} // namespace Orvane
