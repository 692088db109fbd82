#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioThumbnail.h"

namespace Orvane {
namespace Audio {

class QZAudioThumbnailCache;

// Told of a host thumbnail's progress, on the "thumb cache" thread while it
// builds (with the thumbnail locked: hand work to another thread, and do not
// wait there for anything that needs the thumbnail).
class QZAudioThumbDelegate {
public:
    virtual ~QZAudioThumbDelegate() = default;
    // The proportion complete, 0 to 1.
    virtual void analysisProgress(double proportion) { static_cast<void>(proportion); }
};

// The waveform of one audio file for the host: it starts building (or loads
// the finished map from the cache) as it is made, reports progress to its
// delegate and hands out the level pairs of a time window.
class QZAudioThumbnail {
public:
    // Per channel, the (min, max) pairs of the entries in the window,
    // unscaled (−128 to 127).
    using ThumbWindow = std::vector<std::vector<std::array<int8_t, 2>>>;

    // Null for an empty path, no cache, or fewer than 1 samples per entry.
    static std::unique_ptr<QZAudioThumbnail> create(const std::string& path, QZAudioThumbnailCache* cache,
                                                    int samplesPerEntry);
    ~QZAudioThumbnail();
    QZAudioThumbnail(const QZAudioThumbnail&) = delete;
    QZAudioThumbnail& operator=(const QZAudioThumbnail&) = delete;

    // Not owned. Told at once when some progress was already made.
    void setDelegate(QZAudioThumbDelegate* delegate);
    QZAudioThumbDelegate* delegate() const noexcept { return mDelegate.load(); }
    const std::string& path() const noexcept { return mPath; }
    double progress() const noexcept;
    // Passes the progress to the delegate.
    void callback();
    // Entries from start × perSecond while below (start + duration) ×
    // perSecond, perSecond being the whole sample rate divided by the
    // samples per entry in integers; cut to the entries that exist.
    ThumbWindow getThumbDataStartTime(double start, double duration) const;

private:
    class ThumbnailChangeListener;

    explicit QZAudioThumbnail(const std::string& path);

    std::unique_ptr<AudioThumbnail> mThumbnail;
    std::unique_ptr<ThumbnailChangeListener> mListener;
    std::atomic<QZAudioThumbDelegate*> mDelegate{nullptr};
    const std::string mPath;
};

} // namespace Audio
} // namespace Orvane
