#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/TimeUnit.h"
#include "media/VideoSourceMetadata.h"

namespace Orvane {
namespace Core {

// Frame buffers of one byte size kept for the next frames once the frames
// that held them are gone, instead of a fresh allocation (and the kernel
// clearing its pages) per decoded frame. A buffer comes back only from the
// destructor of the frame that held it, which runs after every owner of the
// frame has let it go: the reference count's last decrement orders their
// reads before the buffer is handed on. Frames hold the pool by shared_ptr,
// so it lives as long as the last of them. Thread-safe.
class FrameBufferPool {
public:
    // Keeps at most `capacity` free buffers.
    explicit FrameBufferPool(size_t capacity);
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;

    // A buffer of `bytes` (contents undefined): a kept one, or a new one from
    // malloc (null when that fails). Asking for another size than the kept
    // buffers' frees them: the pool keeps one size at a time.
    unsigned char* take(size_t bytes);
    // Takes back a buffer of `bytes` from take: kept for a later take of that
    // size, or freed when the pool is full or the size is no longer the one
    // kept. Null is ignored.
    void give(unsigned char* pixels, size_t bytes);

    // Free buffers kept now, and their byte size (introspection).
    size_t keptCount() const;
    size_t keptBytes() const;
    size_t capacity() const { return mCapacity; }

private:
    mutable std::mutex mMutex;
    const size_t mCapacity;
    size_t mBytes = 0;
    std::vector<unsigned char*> mFree;
};

// One decoded frame in CPU memory, shared by reference count. The record owns
// its pixels and frees them when it is destroyed: back to mPool when they
// came from one, else with free (malloc'd). Whoever reads mData holds the
// record's shared_ptr for as long as it touches the bytes.
class QZPixelData {
public:
    QZPixelData() = default;
    ~QZPixelData();

    QZPixelData(const QZPixelData&) = delete;
    QZPixelData& operator=(const QZPixelData&) = delete;

    // Byte size of a frame: width x height x 3 for ColorFormatRGB, else x 4.
    static int64_t frameSize(int width, int height, ColorFormat format);

    unsigned char* mData = nullptr;
    // The pool mData was taken from (with its byte size there), or null.
    std::shared_ptr<FrameBufferPool> mPool;
    size_t mPoolBytes = 0;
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
