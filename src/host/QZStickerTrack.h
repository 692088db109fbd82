#pragma once

#include <memory>

#include "host/QZRenderTrack.h"

namespace QZEdit {
class QZJWStickerTrack;
} // namespace QZEdit

// The host's handle on a sticker package's track; placement, keyframes and
// effects are the render track's.
class QZStickerTrack : public QZRenderTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZStickerTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZStickerTrack> create();

    // The sticker package's length in seconds; 0 without a valid package or
    // once the track is gone.
    double resourceDuration() const;

protected:
    friend class QZTrack;
    using QZRenderTrack::QZRenderTrack;
};
