#pragma once

#include <cstdint>

#include "foundation/TimeUnit.h"
#include "media/VideoSourceMetadata.h"

namespace Orvane {
namespace Core {

// One decoded frame in CPU memory, shared by reference count. The record owns
// its pixels (from malloc) and frees them when it is destroyed.
class QZPixelData {
public:
    QZPixelData() = default;
    ~QZPixelData();

    QZPixelData(const QZPixelData&) = delete;
    QZPixelData& operator=(const QZPixelData&) = delete;

    // Byte size of a frame: width x height x 3 for ColorFormatRGB, else x 4.
    static int64_t frameSize(int width, int height, ColorFormat format);

    unsigned char* mData = nullptr;
    // Pixels have been stored; a loaded record is never written again.
    bool mLoaded = false;
    // A worker is decoding into this record.
    bool mLoading = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int64_t mSize = 0;
    ColorFormat mColorFormat = ColorFormatNone;
    // Rows are in texture order: a texture made from the frame is flipped
    // exactly when this is false.
    bool mUpright = false;
    // Four-byte pixels in RGBA order; otherwise BGRA (video files and decoded
    // images) or as the format says.
    bool mRgbaOrder = false;
    TimeUnit mTime = TimeUnit(0.0, 30.0);
};

} // namespace Core
} // namespace Orvane
