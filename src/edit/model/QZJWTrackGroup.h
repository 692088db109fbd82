// An ordered lane of tracks of one composite.
#pragma once

#include <string>
#include <vector>

#include "edit/model/QZJWTrack.h"

namespace QZEdit {

class QZJWTrackGroup : public QZJWNoneCopyable {
public:
    ~QZJWTrackGroup() override = default;

    virtual bool addTrack(const std::string& trackId, double time) = 0;
    virtual bool addTrack(QZJWTrack* track, double time) = 0;
    virtual bool removeTrack(const std::string& trackId) = 0;
    virtual void clearTracks() = 0;
    virtual bool moveTrackTo(const std::string& trackId, int index) = 0;
    virtual QZJWTrack* findNextTrack(const std::string& trackId) = 0;
    virtual QZJWTrack* findPreviousTrack(const std::string& trackId) = 0;
    virtual QZJWTrack* track(const std::string& trackId) = 0;
    // The new second part, or null.
    virtual QZJWTrack* splitTrack(const std::string& trackId, double time) = 0;
    virtual std::vector<QZJWTrack*> tracks() = 0;
    // With withoutAudio, audio tracks do not count.
    virtual double duration(bool withoutAudio) = 0;
    virtual std::string uuid() const = 0;
    // With overlapTransitions, media transitions overlap their next track.
    virtual void arrangeTracks(bool overlapTransitions) = 0;
};

} // namespace QZEdit
