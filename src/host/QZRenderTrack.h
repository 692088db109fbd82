#pragma once

#include <memory>

#include "host/QZTrack.h"

// The host's handle on every visual track (media, sticker and text).
class QZRenderTrack : public QZTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZRenderTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZRenderTrack> create();

protected:
    friend class QZTrack;
    using QZTrack::QZTrack;
};
