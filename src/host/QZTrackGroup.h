#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/internal/QZEditLink.h"

namespace QZEdit {
class QZJWComposite;
class QZJWTrackGroup;
} // namespace QZEdit

class QZTrack;

// A host's handle on one track group of a composite: an ordered lane of
// tracks. It keeps the group's id, its composite's id and the edit's link,
// and looks the group up again on every call: once the group, its composite
// or the edit is gone, every operation answers its neutral value (false,
// null, nullopt, 0) and changes nothing.
//
// Two wrappers of one group are equal.
//
// Like every host call, each operation comes from one thread at a time and
// holds the edit's draw lock while it reaches the engine (QZEditManager.h).
class QZTrackGroup {
public:
    virtual ~QZTrackGroup() = default;

    QZTrackGroup(const QZTrackGroup&) = delete;
    QZTrackGroup& operator=(const QZTrackGroup&) = delete;

    // Refused: a wrapper is made only from an engine group. Logs
    // "QZTrackGroup init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZTrackGroup> create();

    // Places the track in the group from `seconds`, snapped down to a frame
    // of the edit. False for a track that is gone or a time that is no
    // finite number.
    bool addTrack(const std::shared_ptr<QZTrack>& track, double seconds);
    bool removeTrack(const std::string& trackId);
    void clearTracks();
    std::shared_ptr<QZTrack> findNextTrack(const std::string& trackId) const;
    std::shared_ptr<QZTrack> findPreviousTrack(const std::string& trackId) const;
    // Splits the track at `seconds`; the new second part.
    std::shared_ptr<QZTrack> splitTrack(const std::string& trackId, double seconds);
    // Lays the tracks end to end; with overlapTransitions, media transitions
    // overlap the next track.
    void arrangeTracks(bool overlapTransitions);
    // Seconds.
    double duration() const;
    std::shared_ptr<QZTrack> track(const std::string& trackId) const;
    // The tracks in the group's order; nullopt (not an empty list) once the
    // group is gone.
    std::optional<std::vector<std::shared_ptr<QZTrack>>> tracks() const;

    const std::string& groupId() const { return mGroupId; }
    const std::string& getGroupId() const { return mGroupId; }
    const std::string& compositeId() const { return mCompositeId; }
    // The wrapper then addresses that group.
    void setGroupId(const std::string& id) { mGroupId = id; }
    void setCompositeId(const std::string& id) { mCompositeId = id; }

    // Equal group ids; the composite ids are not compared.
    bool isEqual(const QZTrackGroup& other) const { return mGroupId == other.mGroupId; }
    bool operator==(const QZTrackGroup& other) const { return isEqual(other); }
    bool operator!=(const QZTrackGroup& other) const { return !isEqual(other); }

    // For the host layer's own classes. A wrapper of the group; null for a
    // null group. The caller holds a Use.
    static std::shared_ptr<QZTrackGroup> groupWith(const std::shared_ptr<QZEditLink>& link,
                                                   QZEdit::QZJWTrackGroup* group);
    // Fresh lookups under a call's Use; null when gone.
    QZEdit::QZJWComposite* getComposite(const QZEditLink::Use& use) const;
    QZEdit::QZJWTrackGroup* getGroup(const QZEditLink::Use& use) const;
    const std::shared_ptr<QZEditLink>& link() const { return mLink; }

protected:
    // Records the group's ids; `group` is live (the caller holds a Use).
    QZTrackGroup(std::shared_ptr<QZEditLink> link, QZEdit::QZJWTrackGroup* group);

private:
    std::shared_ptr<QZEditLink> mLink;
    std::string mGroupId;
    std::string mCompositeId;
};
