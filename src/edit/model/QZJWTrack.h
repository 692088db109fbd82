// The public track interfaces: every track (QZJWTrack), visual tracks
// (QZJWRenderTrack) and media tracks (QZJWMediaTrack). Track kinds implement
// them; groups and composites reach tracks only through them.
#pragma once

#include <string>

#include "edit/values/QZJWTypes.h"
#include "edit/values/QZJsonWriter.h"

namespace QZEdit {

class QZCompositeImpl;
class QZJWComposite;

class QZJWTrack : public QZJWNoneCopyable {
public:
    ~QZJWTrack() override = default;

    virtual bool isValid() = 0;
    virtual bool enabled() = 0;
    virtual void setEnable(bool enable) = 0;
    virtual bool loop() = 0;
    virtual void setLoop(bool loop) = 0;
    // Shows the track from `seconds` on, keeping its offset.
    virtual void moveToTime(double seconds) = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual void setOffsetTime(double seconds) = 0;
    virtual void setDuration(double seconds) = 0;
    virtual double trackStartTime() const = 0;
    virtual double trackDisplayTime() const = 0;
    virtual double trackOffsetTime() const = 0;
    virtual double trackDuration() const = 0;
    virtual double trackSourceDuration() const = 0;
    virtual bool visibleAtTime(double seconds) = 0;
    virtual QZJWTrackType trackType() const = 0;
    virtual std::string trackId() const = 0;
    virtual std::string groupId() const = 0;
    virtual QZJWComposite* composite() const = 0;

    // Membership as the group that holds the track records it.
    virtual void addToGroup(const std::string& groupId) = 0;
    virtual void removeFromGroup() = 0;
    // A copy of this track that belongs to `target` (new id, no group).
    virtual QZJWTrack* copyInto(QZCompositeImpl* target) = 0;
    // The track's object of the project document.
    virtual void toJson(QZJsonWriter& writer) = 0;
};

class QZJWRenderTrack : public virtual QZJWTrack {
public:
    // (x, y) in canvas pixels of the track's composite.
    virtual bool trackHitTest(float x, float y) = 0;
};

class QZJWMediaTrack : public virtual QZJWRenderTrack {
public:
    virtual bool hasTransition() = 0;
    // Seconds; 0 without a transition.
    virtual double transitionDuration() = 0;
};

} // namespace QZEdit
