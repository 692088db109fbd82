#pragma once

namespace Orvane {
namespace Audio {

class AudioThumbnail;

// Told directly (no message queue) on whichever thread changed a thumbnail's
// data.
class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    virtual void changeListenerCallback(AudioThumbnail* thumbnail) = 0;
};

} // namespace Audio
} // namespace Orvane
