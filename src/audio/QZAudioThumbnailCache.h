#pragma once

#include <memory>
#include <string>

#include "audio/AudioThumbnailCache.h"

namespace Orvane {
namespace Audio {

// The host's handle on one thumbnail cache: its thread builds the host's
// waveform thumbnails, and it remembers finished ones by file path.
class QZAudioThumbnailCache {
public:
    explicit QZAudioThumbnailCache(int cacheNumber);
    ~QZAudioThumbnailCache();
    QZAudioThumbnailCache(const QZAudioThumbnailCache&) = delete;
    QZAudioThumbnailCache& operator=(const QZAudioThumbnailCache&) = delete;

    void clear();
    // Forgets the finished map of the file, so the next thumbnail of it
    // reads the file again; an unknown path does nothing.
    void removeThumbnail(const std::string& path);
    AudioThumbnailCache* getAudioThumbnailCache() const noexcept { return mCache.get(); }

private:
    std::unique_ptr<AudioThumbnailCache> mCache;
};

} // namespace Audio
} // namespace Orvane
