/*
 * Recycles frame buffers of one byte size through a mutex-guarded free list, to which a pooled
 * frame returns its pixels when destroyed. Buffers out with frames are not tracked, so a change of
 * size reaches them only when they are given back.
 */
#include "media/QZPixelData.h"

#include <cstdlib>
#include <utility>

namespace Orvane {
namespace Core {

FrameBufferPool::FrameBufferPool(size_t capacity) : mCapacity(capacity) {
    mFree.reserve(capacity);
}

FrameBufferPool::~FrameBufferPool() {
    for (unsigned char* pixels : mFree) {
        std::free(pixels);
    }
}

unsigned char* FrameBufferPool::take(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    std::vector<unsigned char*> stale;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Going from 1280x720 to 1920x1080 at four bytes a pixel changes the request from 3686400
        // to 8294400 bytes, so the old list is taken out here and freed after unlocking.
        if (bytes != mBytes) {
            stale.swap(mFree);
            // The swap left mFree without storage; reserving again keeps push_back in give from
            // allocating.
            mFree.reserve(mCapacity);
            mBytes = bytes;
        } else if (!mFree.empty()) {
            unsigned char* pixels = mFree.back();
            mFree.pop_back();
            return pixels;
        }
    }
    for (unsigned char* pixels : stale) {
        std::free(pixels);
    }
    return static_cast<unsigned char*>(std::malloc(bytes));
}

void FrameBufferPool::give(unsigned char* pixels, size_t bytes) {
    if (pixels == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (bytes == mBytes && mFree.size() < mCapacity) {
            mFree.push_back(pixels);
            return;
        }
    }
    std::free(pixels);
}

size_t FrameBufferPool::keptCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFree.size();
}

size_t FrameBufferPool::keptBytes() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFree.size() * mBytes;
}

QZPixelData::~QZPixelData() {
    if (mPool) {
        mPool->give(mData, mPoolBytes);
    } else if (mData != nullptr) {
        std::free(mData);
    }
}

int64_t QZPixelData::frameSize(int width, int height, ColorFormat format) {
    // Both sides are widened first, so the product cannot overflow 32 bits.
    const int64_t pixels = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    return pixels * (format == ColorFormatRGB ? 3 : 4);
}

} // namespace Core
} // namespace Orvane
