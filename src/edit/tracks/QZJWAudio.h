// The public handle on a media track's own sound.
#pragma once

#include "edit/values/QZJWTypes.h"

namespace QZEdit {

class QZJWAudio : public QZJWNoneCopyable {
public:
    virtual void setEnable(bool enable) = 0;
    virtual void setFadeInDuration(double seconds) = 0;
    virtual void setFadeOutDuration(double seconds) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setPitch(float pitch) = 0;
    virtual bool enabled() = 0;
    virtual double fadeInDuration() = 0;
    virtual double fadeOutDuration() = 0;
    virtual float volume() = 0;
    virtual float pitch() = 0;
};

} // namespace QZEdit
