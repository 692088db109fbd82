/*
 * Builds media records by hand, with no media file read, and checks what they work out for
 * themselves. Source metadata fills in a missing duration, rate or frame count from the other two,
 * pixel data gives the byte size of a frame and frees its buffer, and a sequence adds up its clip
 * lengths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "media/QZPixelData.h"
#include "media/VideoSequenceData.h"
#include "media/VideoSourceMetadata.h"

using namespace Orvane::Core;

TEST(VideoSourceMetadata, DerivesMissingValuesAndStoresThem) {
    VideoSourceMetadata video;
    video.mDuration = 2.0;
    video.mFrameRate = 29.97;
    // 2.0 s at 29.97 fps is 59.94 frames; the fraction is dropped, not rounded up to 60.
    EXPECT_EQ(video.getFrameCount(), 59);
    EXPECT_EQ(video.mFrameCount, 59);

    VideoSourceMetadata gif;
    gif.mFrameCount = 24;
    gif.mDuration = 2.4;
    // 24 frames over 2.4 s give 10 fps.
    EXPECT_DOUBLE_EQ(gif.getFrameRate(), 10.0);
    EXPECT_DOUBLE_EQ(gif.mFrameRate, 10.0);

    VideoSourceMetadata counted;
    counted.mFrameCount = 90;
    counted.mFrameRate = 30.0;
    EXPECT_DOUBLE_EQ(counted.getDurationInSeconds(), 3.0);

    // Nothing known: every derivation answers 0, never NaN.
    VideoSourceMetadata empty;
    EXPECT_EQ(empty.getDurationInSeconds(), 0.0);
    EXPECT_EQ(empty.getFrameRate(), 0.0);
    EXPECT_EQ(empty.getFrameCount(), 0);
    EXPECT_FALSE(empty.hasMedia());
    // Audio alone counts as media, with duration, rate and count still 0.
    empty.mHasAudio = true;
    EXPECT_TRUE(empty.hasMedia());
}

TEST(QZPixelData, SizeAndOwnership) {
    // 100 x 50 pixels at 3 bytes each; RGBA takes 4, hence 20000.
    EXPECT_EQ(QZPixelData::frameSize(100, 50, ColorFormatRGB), 15000);
    EXPECT_EQ(QZPixelData::frameSize(100, 50, ColorFormatRGBA), 20000);
    auto frame = std::make_shared<QZPixelData>();
    EXPECT_FALSE(frame->mLoaded);
    EXPECT_FALSE(frame->mUpright);
    EXPECT_DOUBLE_EQ(frame->mTime.seconds(), 0.0);
    EXPECT_DOUBLE_EQ(frame->mTime.fps(), 30.0);
    // The record frees its pixels (the sanitizer build checks there is no leak).
    frame->mData = static_cast<unsigned char*>(std::malloc(16));
    std::memset(frame->mData, 1, 16);
    frame.reset();
}

TEST(VideoSequenceData, DurationIsTheSumOfTheClips) {
    VideoSequenceData data;
    EXPECT_DOUBLE_EQ(data.duration(), 0.0);
    data.mVideos.push_back({"a.mp4", 1.5});
    data.mVideos.push_back({"b.mp4", 2.25});
    EXPECT_DOUBLE_EQ(data.duration(), 3.75);
}
