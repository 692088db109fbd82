#pragma once

#include <memory>

#include "host/QZRenderTrack.h"

// The host's handle on a text track.
class QZTextTrack : public QZRenderTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZTextTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZTextTrack> create();

protected:
    friend class QZTrack;
    using QZRenderTrack::QZRenderTrack;
};
