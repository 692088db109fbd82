// The public interface of a track that plays (part of) an audio file or the
// sound of a video sequence on a composite's timeline.
#pragma once

#include "edit/model/QZJWTrack.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZJWAudioTrack : public virtual QZJWTrack {
public:
    // Seconds.
    virtual void setFadeInDuration(double seconds) = 0;
    virtual void setFadeOutDuration(double seconds) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setPitch(float pitch) = 0;
    virtual void setSpeed(float speed) = 0;
    virtual double fadeInDuration() = 0;
    virtual double fadeOutDuration() = 0;
    virtual float volume() = 0;
    virtual float pitch() = 0;
    virtual float speed() = 0;
    virtual QZJWResource resource() = 0;
};

} // namespace QZEdit
