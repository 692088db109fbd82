#include "composition/sources/PictureTextureCache.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "composition/sources/AVSource.h"
#include "foundation/DeclaredSizeBudget.h"

namespace Orvane {
namespace Core {

int64_t PictureTextureCache::budgetFor(int outputWidth, int outputHeight) {
    return declaredPixelBudget(outputWidth, outputHeight) * kBytesPerBudgetPixel;
}

void PictureTextureCache::drawn(AVSource* source, int64_t bytes) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (source == nullptr) {
        return;
    }
    if (bytes <= 0) {
        forget(source);
        return;
    }
    auto found = mIndex.find(source);
    if (found == mIndex.end()) {
        mOrder.push_back(Entry{source, bytes, 0});
        found = mIndex.emplace(source, std::prev(mOrder.end())).first;
    } else {
        mHeldBytes -= found->second->bytes;
        found->second->bytes = bytes;
        mOrder.splice(mOrder.end(), mOrder, found->second);
    }
    mHeldBytes += bytes;
    Entry& entry = *found->second;
    const size_t depth = mScopes.size();
    if (depth > 0 && (entry.pinDepth == 0 || entry.pinDepth > depth)) {
        entry.pinDepth = depth;
        mScopes.back().push_back(source);
    }
    trim(source);
}

void PictureTextureCache::forget(AVSource* source) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto found = mIndex.find(source);
    if (found == mIndex.end()) {
        return;
    }
    mHeldBytes -= found->second->bytes;
    mOrder.erase(found->second);
    mIndex.erase(found);
}

void PictureTextureCache::trim(AVSource* keep) {
    for (auto it = mOrder.begin(); mHeldBytes > mBudget && it != mOrder.end();) {
        if (it->source == keep || it->pinDepth != 0) {
            ++it;
            continue;
        }
        AVSource* source = it->source;
        const int64_t dropped = it->bytes;
        mHeldBytes -= it->bytes;
        mIndex.erase(source);
        it = mOrder.erase(it);
        source->dropCachedTexture();
        mDroppedBytes += dropped;
    }
    if (mDroppedBytes >= mBudget / 4) {
        // The allocator keeps freed picture memory (decodes and uploads of
        // several threads interleave in its heaps): without giving it back
        // the process would grow by about a picture per picture dropped.
        mDroppedBytes = 0;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
}

PictureTextureCache::Scope::Scope(PictureTextureCache* cache) : mCache(cache) {
    if (mCache != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(mCache->mMutex);
        mCache->mScopes.emplace_back();
    }
}

PictureTextureCache::Scope::~Scope() {
    if (mCache != nullptr) {
        mCache->closeScope();
    }
}

void PictureTextureCache::closeScope() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const size_t depth = mScopes.size();
    for (AVSource* source : mScopes.back()) {
        auto found = mIndex.find(source);
        if (found != mIndex.end() && found->second->pinDepth == depth) {
            found->second->pinDepth = 0;
        }
    }
    mScopes.pop_back();
}

} // namespace Core
} // namespace Orvane
