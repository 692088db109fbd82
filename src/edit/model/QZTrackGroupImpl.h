// A lane of tracks inside one composite. The composite owns the tracks; the
// group keeps them in order and records itself in each (addToGroup).
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "edit/model/QZJWTrackGroup.h"

namespace QZEdit {

class QZCompositeImpl;

class QZTrackGroupImpl : public QZJWTrackGroup {
public:
    explicit QZTrackGroupImpl(QZCompositeImpl* composite);
    ~QZTrackGroupImpl() override;

    bool addTrack(const std::string& trackId, double time) override;
    bool addTrack(QZJWTrack* track, double time) override;
    bool removeTrack(const std::string& trackId) override;
    void clearTracks() override;
    bool moveTrackTo(const std::string& trackId, int index) override;
    QZJWTrack* findNextTrack(const std::string& trackId) override;
    QZJWTrack* findPreviousTrack(const std::string& trackId) override;
    QZJWTrack* track(const std::string& trackId) override;
    QZJWTrack* splitTrack(const std::string& trackId, double time) override;
    std::vector<QZJWTrack*> tracks() override;
    double duration(bool withoutAudio) override;
    std::string uuid() const override { return mUuid; }
    void arrangeTracks(bool overlapTransitions) override;

    QZCompositeImpl* composite() const { return mComposite; }
    // {"id": uuid, "tracks": [track ids in lane order]}
    void toJson(QZJsonWriter& writer);
    void loadFromJson(const rapidjson::Value& value);

private:
    using Lane = std::list<QZJWTrack*>;

    // The track's place in the lane, end() when absent (under mMutex).
    Lane::iterator find(const std::string& trackId);
    // Puts `track` before `at` and into the index (under mMutex).
    void insertAt(Lane::iterator at, QZJWTrack* track, const std::string& trackId);
    // Takes the track at `at` out of the lane and the index (under mMutex).
    void eraseAt(Lane::iterator at, const std::string& trackId);

    QZCompositeImpl* mComposite;
    std::string mUuid;
    Lane mTracks;
    // Each track's place in mTracks by its id, so that lanes of many tracks
    // are not searched from the start at every call.
    std::unordered_map<std::string, Lane::iterator> mPlaces;
    std::mutex mMutex;
};

} // namespace QZEdit
