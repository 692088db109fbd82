#pragma once

#include <cstdint>

#include "foundation/TimeUnit.h"

namespace Orvane {
namespace Core {

// The bytes of one pixel of a provider's frames.
enum ColorFormat : int32_t {
    // No frames (an invalid provider).
    ColorFormatNone = 0,
    // Three bytes per pixel, uploaded as GL RGB.
    ColorFormatRGB = 1,
    // Four bytes per pixel: BGRA for video files and decoded images, RGBA for
    // GIF frames.
    ColorFormatRGBA = 2,
};

// The facts a frame provider knows about its medium. Values a provider does
// not know stay 0 and are derived on request from the others.
class VideoSourceMetadata {
public:
    // Seconds; when unknown, frame count / frame rate (stored).
    double getDurationInSeconds();
    // Frames per second; when unknown, frame count / duration (stored).
    double getFrameRate();
    // When unknown, floor(duration x frame rate + 0.001) (stored).
    long long getFrameCount();
    // Has a picture or a sound stream.
    bool hasMedia() const { return mHasVideo || mHasAudio; }

    ColorFormat mColorFormat = ColorFormatNone;
    bool mHasVideo = false;
    bool mHasAudio = false;
    // Frame size in pixels, before rotation.
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Estimated data rate of the picture stream, bits per second.
    int64_t mDataRate = 0;
    int64_t mFrameCount = 0;
    double mFrameRate = 0.0;
    // Degrees, from the file's display transform.
    double mRotation = 0.0;
    double mDuration = 0.0;
    // The duration in the medium's own timescale (video files only).
    TimeUnit mDurationTime;
    float mPixelAspectRatio = 1.0f;
    // The picture carries an alpha channel (video files only).
    bool mHasAlpha = false;
};

} // namespace Core
} // namespace Orvane
