/*
 * Forwards clearing and removal to the owned cache, turning a file path into the cache's hash key.
 */
#include "audio/QZAudioThumbnailCache.h"

#include "audio/AudioFiles.h"

namespace Orvane {
namespace Audio {

QZAudioThumbnailCache::QZAudioThumbnailCache(int cacheNumber)
    : mCache(std::make_unique<AudioThumbnailCache>(cacheNumber)) {}

QZAudioThumbnailCache::~QZAudioThumbnailCache() = default;

void QZAudioThumbnailCache::clear() {
    if (mCache != nullptr) {
        mCache->clear();
    }
}

void QZAudioThumbnailCache::removeThumbnail(const std::string& path) {
    if (mCache != nullptr && !path.empty()) {
        // The same key QZAudioThumbnail::create passes to setReader, so the path must be spelled
        // identically.
        mCache->removeThumb(HashCode(path));
    }
}

} // namespace Audio
} // namespace Orvane
