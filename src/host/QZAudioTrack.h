#pragma once

#include <memory>

#include "host/QZTrack.h"

// The host's handle on a track playing sound.
class QZAudioTrack : public QZTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZAudioTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZAudioTrack> create();

protected:
    friend class QZTrack;
    using QZTrack::QZTrack;
};
