#pragma once

#include <memory>

#include "host/QZRenderTrack.h"

// The host's handle on a track showing a media file, a picture or a sub-composite.
class QZMediaTrack : public QZRenderTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZMediaTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZMediaTrack> create();

protected:
    friend class QZTrack;
    using QZRenderTrack::QZRenderTrack;
};
