#pragma once

#include <memory>

#include "host/QZRenderTrack.h"

// The host's handle on a sticker package's track.
class QZStickerTrack : public QZRenderTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZStickerTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZStickerTrack> create();

protected:
    friend class QZTrack;
    using QZRenderTrack::QZRenderTrack;
};
